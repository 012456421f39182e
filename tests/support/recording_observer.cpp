#include "tests/support/recording_observer.h"

#include <algorithm>

namespace testing_support {

bool RecordingObserver::onHostCall(const standin::HostCall& call) {
    bool result = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(call);
        if (call.service == "DoBatchCheckThreshold") {
            result = batchResult_;
        }
    }
    changed_.notify_all();
    return result;
}

void RecordingObserver::setBatchResult(bool result) {
    std::lock_guard<std::mutex> lock(mutex_);
    batchResult_ = result;
}

std::vector<standin::HostCall> RecordingObserver::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<std::string> RecordingObserver::services() const {
    std::vector<std::string> names;
    for (const standin::HostCall& call : calls()) {
        names.push_back(call.service);
    }
    return names;
}

std::vector<standin::HostCall> RecordingObserver::callsOf(const std::string& service) const {
    std::vector<standin::HostCall> matching;
    for (const standin::HostCall& call : calls()) {
        if (call.service == service) {
            matching.push_back(call);
        }
    }
    return matching;
}

void RecordingObserver::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

bool RecordingObserver::waitFor(const std::string& service, std::size_t count,
                                std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        return static_cast<std::size_t>(std::count_if(calls_.begin(), calls_.end(), [&](const auto& call) {
                   return call.service == service;
               })) >= count;
    });
}

}  // namespace testing_support
