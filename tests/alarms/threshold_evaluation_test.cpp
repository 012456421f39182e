// One threshold table against the current values: the active flag with its
// hysteresis, and what the host hears about every evaluated row.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/alarms/hosted_device_test.h"

namespace {

using vatu::ThresholdEntry;
using vatu::ThresholdMap;

// What one step must produce: three arguments of the single CheckThresholdBool call it causes. The
// active value is also compared with the flag kept in the table row, and an inactive row goes with
// an empty description.
struct Heard {
    std::string value;
    std::string description;
    bool active;
};

// The check writes the new active flag back into the table it is given, so repeated evaluate()
// calls on one table form a sequence in which each step starts from the state the last one left.
class ThresholdEvaluationTest : public HostedDeviceTest<DeviceProbe> {
protected:
    // Evaluates `table` once with `value` under the row "sig" and gives back
    // what the host heard, if anything.
    std::vector<standin::HostCall> evaluate(ThresholdMap& table, bool upper, const Json::Value& value) {
        // Without this the result would also hold the calls of earlier steps, and the tests that
        // expect one call, or none, would fail.
        host.observer->clear();
        device.jsonData_ = Json::Value(Json::objectValue);
        device.jsonData_["sig"] = value;
        device.CheckSignalThresholdMap(table, upper);
        return host.observer->callsOf("CheckThresholdBool");
    }
};

// NaN compares false with both the limit and the recovery value, so it can neither raise a row nor
// clear it.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Both bounds are inclusive. In "upper 30/28", 29.5 stays inactive, 30 reaches the limit and
// raises the row, 29 is still above 28 and holds it, and 28 reaches the recovery value and clears
// it. A lower row mirrors this: 4.75 raises it, 5.9 holds it, 6 clears it.
TEST_F(ThresholdEvaluationTest, HysteresisSequences) {
    const struct {
        const char* name;
        bool upper;
        float limit;
        float recovery;
        std::vector<float> values;
        std::vector<Heard> heard;
    } cases[] = {
        {"upper 30/28",
         true,
         30.0f,
         28.0f,
         {29.5f, 30.0f, 29.0f, 28.0f},
         {{"29.5", "", false},
          {"30", "当前值30高于阈值:30", true},
          {"29", "当前值29高于阈值:30", true},
          {"28", "", false}}},
        {"upper holds between",
         true,
         30.0f,
         28.0f,
         {31.0f, 28.5f, 29.9f, 27.0f, 29.9f},
         {{"31", "当前值31高于阈值:30", true},
          {"28.5", "当前值28.5高于阈值:30", true},
          {"29.8999996", "当前值29.8999996高于阈值:30", true},
          {"27", "", false},
          {"29.8999996", "", false}}},
        {"lower 5/6",
         false,
         5.0f,
         6.0f,
         {5.5f, 4.75f, 5.9f, 6.0f, 5.0f},
         {{"5.5", "", false},
          {"4.75", "当前值4.75低于阈值:5", true},
          {"5.9000001", "当前值5.9000001低于阈值:5", true},
          {"6", "", false},
          {"5", "当前值5低于阈值:5", true}}},
        {"active row describes the current value",
         true,
         30.0f,
         20.0f,
         {31.0f, 26.7f},
         {{"31", "当前值31高于阈值:30", true}, {"26.7000008", "当前值26.7000008高于阈值:30", true}}},
        // Recovery above the limit: each round makes one step, so a value
        // between them flips the row every round.
        {"alternation",
         true,
         10.0f,
         12.0f,
         {11.0f, 11.0f, 11.0f, 11.0f},
         {{"11", "当前值11高于阈值:10", true},
          {"11", "", false},
          {"11", "当前值11高于阈值:10", true},
          {"11", "", false}}},
        {"NaN keeps inactive",
         true,
         30.0f,
         28.0f,
         {kNaN, 35.0f, kNaN, -kNaN, 27.0f},
         {{"nan", "", false},
          {"35", "当前值35高于阈值:30", true},
          {"nan", "当前值nan高于阈值:30", true},
          {"-nan", "当前值-nan高于阈值:30", true},
          {"27", "", false}}},
        {"small and large texts",
         false,
         0.0001f,
         1e10f,
         {0.0001f, -0.0f, 1e10f},
         {{"9.99999975e-05", "当前值9.99999975e-05低于阈值:9.99999975e-05", true},
          {"-0", "当前值-0低于阈值:9.99999975e-05", true},
          {"1e+10", "", false}}},
    };
    for (const auto& c : cases) {
        // Built once per case and outside the value loop, because the hysteresis lives in the
        // row's flag and has to carry over from value to value.
        ThresholdMap table{{"sig", ThresholdEntry("S001", c.limit, c.recovery, false, 2)}};
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            // The float is widened, not rounded, so the expected texts show it with up to nine
            // significant digits: 29.9f reads 29.8999996.
            const auto calls = evaluate(table, c.upper, Json::Value(static_cast<double>(c.values[i])));
            // An unchanged row is reported too, so each step gives exactly one call. The assertion
            // also guards the access to calls[0].
            ASSERT_EQ(calls.size(), 1u) << c.name << " step " << i;
            const Json::Value& args = calls[0].args;
            EXPECT_EQ(args["value"].asString(), c.heard[i].value) << c.name << " step " << i;
            EXPECT_EQ(args["description"].asString(), c.heard[i].description) << c.name << " step " << i;
            EXPECT_EQ(args["active"].asBool(), c.heard[i].active) << c.name << " step " << i;
            // The flag told to the host and the one stored for the next step must agree.
            EXPECT_EQ(std::get<vatu::kActive>(table.at("sig")), c.heard[i].active) << c.name << " step " << i;
        }
    }
}

TEST_F(ThresholdEvaluationTest, CallCarriesTheRowsLevelNameAndAlarmId) {
    ThresholdMap table{{"sig", ThresholdEntry("010101001002", 30.0f, 28.0f, false, 4)}};
    // An integer counts as a number as well, and 30 sits exactly on the limit, so the row becomes
    // active.
    const auto calls = evaluate(table, true, Json::Value(30));
    ASSERT_EQ(calls.size(), 1u);
    const Json::Value& args = calls[0].args;
    EXPECT_EQ(args["alarmLevel"].asInt(), 4);
    EXPECT_EQ(args["signalName"].asString(), "sig");
    EXPECT_EQ(args["alarmId"].asString(), "010101001002");
    EXPECT_EQ(args["value"].asString(), "30");
    EXPECT_TRUE(args["active"].asBool());
    EXPECT_EQ(args["source"].asInt(), 1);
}

TEST_F(ThresholdEvaluationTest, RowsWithoutANumberAreSkipped) {
    // Run with both flags, since a skipped row must be neither raised nor cleared. Converted to
    // numbers, "35" would raise the inactive row and true, as 1, would clear the active one.
    for (const bool active : {false, true}) {
        ThresholdMap table{{"sig", ThresholdEntry("S001", 30.0f, 28.0f, active, 2)}};
        for (const Json::Value& value : {Json::Value(), Json::Value("35"), Json::Value(true),
                                         Json::Value(Json::arrayValue), Json::Value(Json::objectValue)}) {
            EXPECT_TRUE(evaluate(table, true, value).empty()) << value.toStyledString();
            EXPECT_EQ(std::get<vatu::kActive>(table.at("sig")), active);
        }
        // Neither a table of values that is null nor one without the key.
        device.jsonData_ = Json::Value();
        device.CheckSignalThresholdMap(table, true);
        device.jsonData_ = Json::Value(Json::objectValue);
        device.jsonData_["other"] = 35;
        device.CheckSignalThresholdMap(table, true);
        // The last evaluate() cleared the observer and recorded nothing, so this covers the two
        // direct checks above.
        EXPECT_TRUE(host.observer->calls().empty());
        // Looking up a row's key must not insert a null member into the current values.
        EXPECT_FALSE(device.jsonData_.isMember("sig"));
    }
}

TEST_F(ThresholdEvaluationTest, RowsInByteWiseKeyOrder) {
    ThresholdMap table{{"s2", ThresholdEntry("A", 1.0f, 0.0f, false, 1)},
                       {"s10", ThresholdEntry("B", 1.0f, 0.0f, false, 1)},
                       {"S3", ThresholdEntry("C", 1.0f, 0.0f, false, 1)},
                       {"missing", ThresholdEntry("D", 1.0f, 0.0f, false, 1)}};
    device.jsonData_ = Json::Value(Json::objectValue);
    for (const char* key : {"s2", "s10", "S3"}) {
        device.jsonData_[key] = 1.5;
    }
    device.CheckSignalThresholdMap(table, true);
    std::vector<std::string> names;
    for (const auto& call : host.observer->callsOf("CheckThresholdBool")) {
        names.push_back(call.args["signalName"].asString());
    }
    // Upper case sorts before lower case and '1' before '2', hence S3, s10, s2. The row "missing"
    // falls between S3 and s10 but has no value, so it leaves no call.
    EXPECT_EQ(names, (std::vector<std::string>{"S3", "s10", "s2"}));
}

}  // namespace
