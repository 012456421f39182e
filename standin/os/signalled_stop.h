// A stop that SIGINT or SIGTERM requests, for a loop that pauses between
// its steps (a listing that follows a file): the pause ends as the signal
// comes, and the loop ends its step as it would at its own end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "standin/os/stop_signals.h"

namespace standin {

class SignalledStop {
public:
    // Takes the stop signals from here on (StopSignals): make it before
    // any other thread.
    SignalledStop();

    // Waits up to `pause`; true once a stop signal has come.
    bool waitFor(std::chrono::milliseconds pause);

private:
    void request();

    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopped_ = false;  // guarded by mutex_
    // Last, so that it ends (and its watcher stops calling request) first.
    StopSignals signals_;
};

}  // namespace standin
