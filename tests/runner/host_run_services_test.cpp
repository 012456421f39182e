// The host run's services as a device calls them: each alarm and history
// call is one line of the events file, exactly as users' tools read it,
// and a record is saved to the history whoever else listens.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/ZevoVDevice.h"
#include "standin/history/history_store.h"
#include "standin/host/zevo_controller.h"
#include "standin/runner/outputs/line_sink.h"
#include "standin/runner/runner_observer.h"
#include "standin/runner/supervision/device_health.h"
#include "standin/runner/supervision/round_tracker.h"
#include "tests/support/history_rows.h"
#include "tests/support/scratch_directory.h"

namespace {

constexpr std::uint32_t kId = 300;
// The first four bytes are kId with the lowest byte first: 300 is 0x012C, hence 2c 01 00 00. The
// fifth byte, 0xab, stands for the data after the id.
const std::vector<unsigned char> kRecord = {0x2c, 0x01, 0x00, 0x00, 0xab};

// Its two overrides do nothing, so the service calls made in these tests run the base class's own
// code.
class PlainDevice : public ZevoVDevice {
public:
    bool LoadFromCache(const unsigned char* /*buf*/, int /*len*/) override { return false; }
    void RoundDone() override {}
};

// One device joined to a real observer, history and, if asked for, events file. The order of the
// members matters: scratch comes first because the files are opened inside it, and device and
// controller come last so that they are destroyed before the outputs they report to.
struct HostRun {
    explicit HostRun(bool withEvents) {
        if (withEvents) {
            events = std::make_unique<standin::LineSink>(scratch.file("events.jsonl"));
        }
        // The observer gets a bare pointer from events.get(), null when no events were asked for,
        // so the sink has to be made before this and must outlive the controller.
        controller = std::make_shared<ZevoController>(
            std::make_shared<standin::RunnerObserver>(
                standin::RunnerOutputs{rounds, health, history, nullptr, events.get(), nullptr, nullptr}),
            nullptr);
        device.Init(controller, kId, Json::Value(Json::objectValue));
    }

    std::vector<std::string> eventLines() const {
        return testing_support::fileLines(scratch.file("events.jsonl"));
    }

    testing_support::ScratchDirectory scratch;
    standin::RoundTracker rounds;
    standin::DeviceHealth health;
    standin::HistoryStore history{scratch.file("history.db")};
    std::unique_ptr<standin::LineSink> events;
    std::shared_ptr<ZevoController> controller;
    PlainDevice device;
};

struct ServiceCase {
    const char* name;
    // Brings every service to a plain bool: SendSP is compared with the 5 bytes it was given, and
    // Reset is followed by true through the comma operator.
    std::function<bool(ZevoVDevice&)> call;
    bool result;
    const char* line;  // nullptr: no event
};

// Expected lines are compared as text, so spacing and key order count: keys are in alphabetical
// order at every level. The numbers 21.5 and -0.25 have exact binary forms, so they print without
// stray digits.
const std::vector<ServiceCase>& serviceCases() {
    static const std::vector<ServiceCase> cases = {
        {"InitSetting", [](ZevoVDevice& d) { return d.InitSetting(Json::Value(Json::objectValue)); }, true,
         nullptr},
        {"SendSP", [](ZevoVDevice& d) { return d.SendSP(5156, kRecord.data(), 5, false) == 5; }, true,
         nullptr},
        {"Reset", [](ZevoVDevice& d) { return d.Reset(), true; }, true,
         R"({"args":{},"dataId":300,"name":"Reset"})"},
        {"CheckThreshold", [](ZevoVDevice& d) { return d.CheckThreshold("A1", "温度", 21.5f, 2); }, true,
         R"({"args":{"alarmId":"A1","signalName":"温度","source":2,"value":21.5},"dataId":300,"name":"CheckThreshold"})"},
        {"CheckThresholdBool",
         [](ZevoVDevice& d) { return d.CheckThresholdBool(3, "supply", "A2", "40.5", "above 40", true, 7); },
         true,
         R"({"args":{"active":true,"alarmId":"A2","alarmLevel":3,"description":"above 40","signalName":"supply","source":7,"value":"40.5"},"dataId":300,"name":"CheckThresholdBool"})"},
        {"CheckAOReport", [](ZevoVDevice& d) { return d.CheckAOReport("ABCDEFGHIJ", -0.25f); }, true,
         R"({"args":{"signalId":"ABCDEFGHIJ","value":-0.25},"dataId":300,"name":"CheckAOReport"})"},
        {"DoBatchCheckThreshold",
         [](ZevoVDevice& d) {
             // Fields are filled by position: rule id r1, signal id s1, value 1, description d,
             // level 4. The call returns false and still has an event line, so the result does not
             // decide whether an event is written.
             return d.DoBatchCheckThreshold({rule_value{"r1", "s1", "1", "d", 4}});
         },
         false,
         R"({"args":{"ruleValues":[{"description":"d","level":4,"ruleId":"r1","signalId":"s1","value":"1"}]},"dataId":300,"name":"DoBatchCheckThreshold"})"},
        {"SaveDeviceHistory", [](ZevoVDevice& d) { return d.SaveDeviceHistory(kRecord.data(), 5); }, true,
         R"({"args":{"hex":"2c010000ab","len":5},"dataId":300,"name":"SaveDeviceHistory"})"},
    };
    return cases;
}

TEST(HostRunServices, EachAlarmAndHistoryCallIsOneEventLineInTheOrderMade) {
    // One run serves every case, so the file also shows the order of the calls. Of the eight
    // cases, InitSetting and SendSP add no line, which leaves six.
    HostRun run(true);
    std::vector<std::string> expected;
    for (const ServiceCase& service : serviceCases()) {
        EXPECT_EQ(service.call(run.device), service.result) << service.name;
        if (service.line != nullptr) {
            expected.push_back(service.line);
        }
    }
    EXPECT_EQ(run.eventLines(), expected);
}

TEST(HostRunServices, RecordIsSavedWithNoOutputListening) {
    HostRun run(false);
    EXPECT_TRUE(run.device.SaveDeviceHistory(kRecord.data(), 5));
    // Reads the row back from the database file itself, not from the store, while the run still
    // holds it open.
    EXPECT_EQ(testing_support::savedRecordsHex(run.scratch.file("history.db"), kId),
              std::vector<std::string>{"2c010000ab"});
    EXPECT_TRUE(run.eventLines().empty());
}

TEST(HostRunServices, DeviceWithoutAHostIsTakenByNobody) {
    // Init is never called here, so there is no controller to pass a call to, and each service has
    // to answer false.
    PlainDevice device;
    EXPECT_FALSE(device.CheckThreshold("A1", "supply", 1.0f, 0));
    EXPECT_FALSE(device.CheckThresholdBool(1, "supply", "A1", "1", "d", true, 0));
    EXPECT_FALSE(device.CheckAOReport("ABCDEFGHIJ", 1.0f));
    EXPECT_FALSE(device.DoBatchCheckThreshold({}));
    EXPECT_FALSE(device.SaveDeviceHistory(kRecord.data(), 5));
}

}  // namespace
