// A host observer that keeps every service call, for tests to read back in
// order, and that can wait for calls made on a device's own thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "standin/host/host_observer.h"

namespace testing_support {

class RecordingObserver : public standin::HostObserver {
public:
    explicit RecordingObserver(bool withBacnet = false) : withBacnet_(withBacnet) {}

    bool onHostCall(const standin::HostCall& call) override;
    bool observesBacnet() const override { return withBacnet_; }

    // What DoBatchCheckThreshold answers from now on.
    void setBatchResult(bool result);

    std::vector<standin::HostCall> calls() const;
    // The names of the calls, in order.
    std::vector<std::string> services() const;
    std::vector<standin::HostCall> callsOf(const std::string& service) const;
    void clear();

    // Waits until `count` calls of `service` were made; false on time-out.
    bool waitFor(const std::string& service, std::size_t count, std::chrono::milliseconds timeout);

private:
    bool withBacnet_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<standin::HostCall> calls_;
    bool batchResult_ = false;
};

}  // namespace testing_support
