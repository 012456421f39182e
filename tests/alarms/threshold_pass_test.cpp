// The threshold pass of a round, per B mode, driven by whole rounds of a
// restored record.
#include <gtest/gtest.h>

#include "standin/host/zevo_host_access.h"
#include "tests/alarms/feeding_device.h"
#include "tests/alarms/hosted_device_test.h"

namespace {

using vatu::ThresholdEntry;

// The calls of a round in which no threshold is checked. Those of a threshold pass would come
// between Reset and DoBatchCheckThreshold.
const std::vector<std::string> kRoundWithoutPass = {"SendSP", "Reset", "DoBatchCheckThreshold",
                                                    "SaveDeviceHistory"};

// The base class depends on the template parameter, so its members are not found by plain name
// without the using declarations.
template <typename Device>
class RoundTest : public HostedDeviceTest<Device> {
protected:
    using HostedDeviceTest<Device>::device;
    using HostedDeviceTest<Device>::host;

    // Runs a round through LoadFromCache and requires that the record is taken and that exactly
    // this one line is printed.
    void runRound() {
        bool taken = false;
        EXPECT_EQ(stdoutOf([&] { taken = device.LoadFromCache(std::string(46, '\0')); }), "rvSize is 0\n");
        EXPECT_TRUE(taken);
    }

    // Each call of `service` in one line: "<arg>|<arg>|...".
    std::vector<std::string> callsOf(const std::string& service, const std::vector<std::string>& args) const {
        std::vector<std::string> lines;
        for (const auto& call : host.observer->callsOf(service)) {
            std::string line;
            for (const std::string& arg : args) {
                // The bar goes in once the line has text, so an empty last argument still shows,
                // as in "U10|-1|false|".
                line += (line.empty() ? "" : "|") + call.args[arg].asString();
            }
            lines.push_back(line);
        }
        return lines;
    }

    // One entry for each kind of lookup: numbers under a ten- and a nine-character ID, an ID that
    // is too short, then a string, an absent key, a bool, an array and an object.
    void fillDictionary() {
        device.aiSignalMap_ = {
            {"k1", {"ABCDEFGHIJ", "Ten"}}, {"k10", {"ABCDEFGHI", "Nine"}},  {"k2", {"0123", "Short"}},
            {"k3", {"KLMNOPQRS", "Text"}}, {"k4", {"TUVWXYZ01", "Absent"}}, {"k5", {"234567890", "Flag"}},
            {"k6", {"345678901", "List"}}, {"k7", {"456789012", "Object"}},
        };
    }
};

using FeedingRoundTest = RoundTest<FeedingDevice>;
using ShippedRoundTest = RoundTest<DeviceProbe>;

TEST_F(FeedingRoundTest, ModeOneChecksAndReportsEverySignalWithANumber) {
    fillDictionary();
    device.setCurrentValues(parseJson(
        R"({"k1": 12.5, "k10": 3.25, "k2": 1, "k3": "25.5", "k5": true, "k6": [1], "k7": {"v": 1}})"));
    // Reports are configured under the check ID and inherited by the signal.
    ZevoVDevice::BAOSetting setting;
    setting.absoluteEnabled = true;
    setting.absoluteThreshold = 1.0f;
    ZevoHostAccess::baoSettings(device)["ABC6EFGH1J"] = setting;
    runRound();

    EXPECT_EQ(host.observer->services(),
              (std::vector<std::string>{"SendSP", "Reset", "CheckThreshold", "CheckAOReport",
                                        "CheckThreshold", "DoBatchCheckThreshold", "SaveDeviceHistory"}));
    // The check ID is the signal ID with its fourth character set to 6 and its ninth to 1, so
    // ABCDEFGHIJ becomes ABC6EFGH1J. Nine characters suffice for that; the four of k2 do not.
    EXPECT_EQ(callsOf("CheckThreshold", {"alarmId", "signalName", "value", "source"}),
              (std::vector<std::string>{"ABC6EFGH1J|Ten|12.5|1", "ABC6EFGH1|Nine|3.25|1"}));
    // Only k1 has report settings, and the report goes out under the signal ID although they were
    // configured under the check ID.
    EXPECT_EQ(callsOf("CheckAOReport", {"signalId", "value"}), std::vector<std::string>{"ABCDEFGHIJ|12.5"});
    // The last reported value is kept in an entry under the signal ID, which did not exist before
    // the round.
    EXPECT_EQ(ZevoHostAccess::baoSettings(device).at("ABCDEFGHIJ").lastReportValue, 12.5f);
    EXPECT_EQ(device.genJsonDataCalls, 1);
    // The lookup leaves a null member for a key without a value; a signal ID
    // too short for a check ID is not looked up at all.
    EXPECT_TRUE(device.jsonData_.isMember("k4"));
    EXPECT_TRUE(device.jsonData_["k4"].isNull());
    EXPECT_EQ(device.jsonData_["k2"].asInt(), 1);
    // The check ID is a derived value: the dictionary must keep the signal ID, or the next round
    // would start from a changed one.
    EXPECT_EQ(device.aiSignalMap_.at("k1").first, "ABCDEFGHIJ");
}

TEST_F(FeedingRoundTest, ModeOneWithoutEntriesStillCallsTheHook) {
    device.setCurrentValues(parseJson(R"({"k1": 12.5})"));
    runRound();
    EXPECT_EQ(host.observer->services(), kRoundWithoutPass);
    // The hook runs before it matters whether the dictionary holds anything.
    EXPECT_EQ(device.genJsonDataCalls, 1);
}

TEST_F(FeedingRoundTest, ModeFiveReportsEveryEvaluatedRowInTableOrder) {
    device.b_mode_ = vatu::kThresholdMode;
    device.upThresholdMap_ = {{"s2", ThresholdEntry("U2", 10.0f, 8.0f, false, 1)},
                              {"s10", ThresholdEntry("U10", 10.0f, 8.0f, false, 1)}};
    device.up2ThresholdMap_ = {{"s2", ThresholdEntry("V2", 20.0f, 18.0f, false, 2)}};
    device.lowThresholdMap_ = {{"s2", ThresholdEntry("L2", 5.0f, 6.0f, false, 3)},
                               {"none", ThresholdEntry("L0", 5.0f, 6.0f, false, 3)}};
    device.low2ThresholdMap_ = {{"s10", ThresholdEntry("M10", 0.0f, 1.0f, false, 4)}};
    device.setCurrentValues(parseJson(R"({"s2": 12, "s10": -1})"));
    runRound();

    // The tables are walked as upper, second upper, lower, second lower, each in key order, so U10
    // comes before U2. The value 12 passes the limit 10 but not 20, and -1 lies below 0; the row
    // "none" has no value and is skipped.
    EXPECT_EQ(callsOf("CheckThresholdBool", {"alarmId", "value", "active", "description"}),
              (std::vector<std::string>{"U10|-1|false|", "U2|12|true|当前值12高于阈值:10", "V2|12|false|",
                                        "L2|12|false|", "M10|-1|true|当前值-1低于阈值:0"}));
    EXPECT_TRUE(std::get<vatu::kActive>(device.upThresholdMap_.at("s2")));
    EXPECT_EQ(device.genJsonDataCalls, 1);
    EXPECT_TRUE(host.observer->callsOf("CheckThreshold").empty());
}

TEST_F(FeedingRoundTest, OtherModesCallNoHook) {
    fillDictionary();
    // With limit 0 this row would become active at 12.5, so silence shows that the mode decides
    // and not the value.
    device.upThresholdMap_ = {{"k1", ThresholdEntry("U", 0.0f, 0.0f, false, 1)}};
    device.setCurrentValues(parseJson(R"({"k1": 12.5})"));
    for (const int mode : {0, 3, 4, 6}) {
        host.observer->clear();
        device.b_mode_ = mode;
        runRound();
        EXPECT_EQ(host.observer->services(), kRoundWithoutPass) << "mode " << mode;
    }
    // The counter is not reset between modes, so this covers all four rounds.
    EXPECT_EQ(device.genJsonDataCalls, 0);
}

TEST_F(FeedingRoundTest, ThresholdLockIsFreeAfterAPassThatThrew) {
    fillDictionary();
    // A table of current values that is no object fails the inserting lookup.
    device.setCurrentValues(parseJson("[1, 2]"));
    EXPECT_THROW(stdoutOf([this] { device.runRound(); }), Json::LogicError);
    // The lock must be released while the exception unwinds the pass. If it were still held, the
    // next round or settings read would block; the assertion keeps unlock() from running on a lock
    // that was not taken.
    ASSERT_TRUE(device.thresholdMutex_.try_lock());
    device.thresholdMutex_.unlock();
}

// Both modes have work configured here, a dictionary and rows with limit 0, but the hook of this
// device supplies no current values, so nothing can be evaluated.
TEST_F(ShippedRoundTest, EmptyHookMakesNoThresholdCall) {
    fillDictionary();
    ZevoVDevice::BAOSetting setting;
    setting.periodicEnabled = true;
    ZevoHostAccess::baoSettings(device)["ABCDEFGHIJ"] = setting;
    device.upThresholdMap_ = {{"k1", ThresholdEntry("U", 0.0f, 0.0f, false, 1)}};
    device.lowThresholdMap_ = {{"k1", ThresholdEntry("L", 0.0f, 0.0f, false, 1)}};
    for (const int mode : {vatu::kDictionaryMode, vatu::kThresholdMode}) {
        host.observer->clear();
        device.b_mode_ = mode;
        runRound();
        EXPECT_EQ(host.observer->services(), kRoundWithoutPass) << "mode " << mode;
    }
    EXPECT_TRUE(device.jsonData_["k1"].isNull());
}

}  // namespace
