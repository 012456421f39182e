// SIGINT and SIGTERM as a request to stop cleanly, SIGHUP as one to reopen
// the files written (log rotation) and, for a host run, to read its
// configuration again; what SIGHUP does, its callback tells. The signals are taken
// by one thread of their own with sigwait, so the stop runs as ordinary
// code (locks, condition variables), never inside a signal handler.
//
// Signals after the first change nothing: the stop already under way takes
// at most one BACnet time-out, and tools that stop a process group
// (timeout, service managers) may deliver the same request twice.
#pragma once

#include <signal.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace standin {

class StopSignals {
public:
    // Blocks the signals in the calling thread, and so in every thread it
    // starts later: make this before any other thread. SIGHUP is taken
    // only with `onHangUp`. `onStop` is given the first stop signal's name,
    // "SIGINT" or "SIGTERM", for the caller to tell as it tells things (a
    // listing that a signal ends has nothing to tell).
    explicit StopSignals(std::function<void(const std::string& signal)> onStop,
                         std::function<void()> onHangUp = {});
    ~StopSignals();

    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    void watch();

    std::function<void(const std::string& signal)> onStop_;
    std::function<void()> onHangUp_;
    const sigset_t signals_;
    std::atomic<bool> closing_{false};
    std::thread watcher_;
};

}  // namespace standin
