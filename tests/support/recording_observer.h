// Host services that keep every call in its text form, for tests to read
// back in order, and that can wait for calls made on a device's own thread.
// It takes no threshold check, report or save (false: nothing keeps them);
// a batch fires as setBatchResult says.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "standin/host/host_call.h"
#include "standin/host/host_services.h"

namespace testing_support {

class RecordingObserver : public standin::HostServices {
public:
    explicit RecordingObserver(bool withBacnet = false) : withBacnet_(withBacnet) {}

    void settingsTaken(std::uint32_t dataId) override;
    void postRecord(std::uint32_t dataId, int dataType, standin::RecordBytes record, bool delayed) override;
    void reset(std::uint32_t dataId) override;
    bool checkThreshold(std::uint32_t dataId, const standin::ThresholdCheck& check) override;
    bool checkThresholdBool(std::uint32_t dataId, const standin::BoolThresholdCheck& check) override;
    bool checkAnalogueReport(std::uint32_t dataId, const std::string& signalId, float value) override;
    bool checkRules(std::uint32_t dataId, const std::vector<rule_value>& rules) override;
    bool saveHistory(std::uint32_t dataId, standin::RecordBytes record) override;

    bool observesBacnet() const override { return withBacnet_; }
    void readPropertySent(std::uint32_t dataId, const standin::ReadPropertyRequest& request,
                          bool sent) override;
    void answerReceived(std::uint32_t dataId, std::optional<std::uint32_t> value) override;

    // What DoBatchCheckThreshold answers from now on.
    void setBatchResult(bool result);

    std::vector<standin::HostCall> calls() const;
    // The calls from the `first`-th on (counted since the last clear()): a
    // test that keeps checking a record that grows by thousands of calls
    // copies only what is new, and the devices' calls wait on the lock for
    // no longer than that.
    std::vector<standin::HostCall> callsFrom(std::size_t first) const;
    // The names of the calls, in order.
    std::vector<std::string> services() const;
    std::vector<standin::HostCall> callsOf(const std::string& service) const;
    void clear();

    // Waits until `count` calls of `service` were made; false on time-out.
    bool waitFor(const std::string& service, std::size_t count, std::chrono::milliseconds timeout);

private:
    void record(standin::HostCall call);

    bool withBacnet_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<standin::HostCall> calls_;
    bool batchResult_ = false;
};

}  // namespace testing_support
