/*
 * Turns each callback from the host into a HostCall and appends it to one list through record(),
 * which also wakes the threads blocked in waitFor. A single mutex guards the list and the batch
 * answer, since devices may call from their own threads while a test reads. Readers get copies, so
 * what they hold doesn't change as more calls arrive.
 */
#include "tests/support/recording_observer.h"

#include <algorithm>
#include <utility>

namespace testing_support {

namespace host_call = standin::host_call;

void RecordingObserver::record(standin::HostCall call) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(call));
    }
    // Notified after the lock is released, so a woken thread can take the mutex at once. All
    // waiters are woken because each may be waiting for a different service or count.
    changed_.notify_all();
}

void RecordingObserver::settingsTaken(std::uint32_t dataId) {
    record(host_call::initSetting(dataId));
}

void RecordingObserver::postRecord(std::uint32_t dataId, int dataType, standin::RecordBytes record,
                                   bool delayed) {
    // `this->` is needed because the parameter `record` hides the method of that name.
    this->record(host_call::sendSP(dataId, dataType, record, delayed));
}

void RecordingObserver::reset(std::uint32_t dataId) {
    record(host_call::reset(dataId));
}

bool RecordingObserver::checkThreshold(std::uint32_t dataId, const standin::ThresholdCheck& check) {
    record(host_call::checkThreshold(dataId, check));
    return false;
}

bool RecordingObserver::checkThresholdBool(std::uint32_t dataId, const standin::BoolThresholdCheck& check) {
    record(host_call::checkThresholdBool(dataId, check));
    return false;
}

bool RecordingObserver::checkAnalogueReport(std::uint32_t dataId, const std::string& signalId, float value) {
    record(host_call::checkAOReport(dataId, signalId, value));
    return false;
}

bool RecordingObserver::checkRules(std::uint32_t dataId, const std::vector<rule_value>& rules) {
    bool fired = false;
    {
        // The lock is confined to this block because record() takes the same non-recursive mutex,
        // and holding it across that call would deadlock. The answer is fixed before the call is
        // recorded, so a setBatchResult made on seeing the call affects only later batches.
        std::lock_guard<std::mutex> lock(mutex_);
        fired = batchResult_;
    }
    record(host_call::doBatchCheckThreshold(dataId, rules));
    return fired;
}

bool RecordingObserver::saveHistory(std::uint32_t dataId, standin::RecordBytes record) {
    this->record(host_call::saveDeviceHistory(dataId, record));
    return false;
}

void RecordingObserver::readPropertySent(std::uint32_t dataId, const standin::ReadPropertyRequest& request,
                                         bool sent) {
    record(host_call::sendReadProperty(dataId, request, sent));
}

void RecordingObserver::answerReceived(std::uint32_t dataId, std::optional<std::uint32_t> value) {
    record(host_call::receive(dataId, value));
}

void RecordingObserver::setBatchResult(bool result) {
    std::lock_guard<std::mutex> lock(mutex_);
    batchResult_ = result;
}
std::vector<standin::HostCall> RecordingObserver::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<standin::HostCall> RecordingObserver::callsFrom(std::size_t first) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // With five calls kept, a `first` of 3 gives the last two, and 5 or more gives none; without
    // this test a larger `first` would move the iterator past the end.
    if (first >= calls_.size()) {
        return {};
    }
    return std::vector<standin::HostCall>(calls_.begin() + static_cast<std::ptrdiff_t>(first), calls_.end());
}

std::vector<std::string> RecordingObserver::services() const {
    std::vector<std::string> names;
    // Loops over the copy that calls() returns, so the mutex is not held while the names are
    // gathered.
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

// Counting restarts here: indexes for callsFrom and counts for waitFor no longer include the calls
// dropped.
void RecordingObserver::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

bool RecordingObserver::waitFor(const std::string& service, std::size_t count,
                                std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate runs under the lock and is tested before sleeping, so calls made before
    // waitFor began count too. Each wake-up recounts the whole list, which makes spurious wake-ups
    // harmless, and on time-out the result is that of a last count.
    return changed_.wait_for(lock, timeout, [&] {
        return static_cast<std::size_t>(std::count_if(calls_.begin(), calls_.end(), [&](const auto& call) {
                   return call.service == service;
               })) >= count;
    });
}

}  // namespace testing_support
