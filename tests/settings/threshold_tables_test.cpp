// Mode 5: the four threshold tables built from thresholdSetting.
#include <gtest/gtest.h>

#include <optional>

#include "tests/settings/settings_probe.h"

namespace {

using vatu::ThresholdEntry;
using vatu::ThresholdMap;

// Feeds mode 5 settings to a SettingsProbe as JSON text and compares the four threshold maps it
// leaves behind. Each member of thresholdSetting is one row: its SignalName becomes the map key,
// and its ID plus a suffix per table becomes the entry's ID. readMode5 wraps the fragment a test
// gives it, parses it and hands it to readSettings, checking the log on the way. A test's device
// lives through all its reads, so fillEveryTable plants rows beforehand where a test must show
// that a read clears the old contents.
class ThresholdTablesTest : public testing::Test {
protected:
    // The 300 given here comes back in the mode line that readMode5 expects, so the two must
    // change together.
    void SetUp() override { host.attach(device, 300, ""); }

    // Reads mode-5 settings with the given thresholdSetting (none when
    // empty); mode 5 logs nothing but its mode line.
    void readMode5(const std::string& thresholdSetting) {
        // The outer object stays open here and gets its closing brace at parseJson. An empty
        // argument leaves the key out altogether, which differs from passing "null", where the key
        // is present with a null value.
        std::string settings = R"({"appSetting": {"b_mode": "5"})";
        if (!thresholdSetting.empty()) {
            settings += R"(, "thresholdSetting": )" + thresholdSetting;
        }
        const Json::Value parsed = parseJson(settings + "}");
        // The whole output is compared, so one extra log line fails the calling test. An exception
        // from readSettings passes through here to the caller, which the array test relies on.
        EXPECT_EQ(stdoutOf([&] { device.readSettings(parsed); }), "InitSetting 300 b_mode_:5\n");
    }

    // The planted row has true and level 9, a pair no expected entry has, and its key is no test's
    // signal name, so a leftover shows up in a whole-map comparison.
    void fillEveryTable() {
        const ThresholdEntry stale("old001", 1.0f, 2.0f, true, 9);
        for (ThresholdMap* table : {&device.upThresholdMap_, &device.up2ThresholdMap_,
                                    &device.lowThresholdMap_, &device.low2ThresholdMap_}) {
            (*table)["stale"] = stale;
        }
    }

    bool everyTableEmpty() const {
        return device.upThresholdMap_.empty() && device.up2ThresholdMap_.empty() &&
               device.lowThresholdMap_.empty() && device.low2ThresholdMap_.empty();
    }

    // Members are destroyed in reverse order: device goes before the host it was attached to, and
    // the scratch directory last.
    ScratchDirectory scratch;
    TestHost host;
    SettingsProbe device;
};

TEST_F(ThresholdTablesTest, ExampleFillsTheUpperAndLowerTables) {
    fillEveryTable();
    // The upper values are text and the lower ones numbers, and both arrive as floats. The key is
    // supply_temp, not the member name t1.
    readMode5(R"({"t1": {"ID": "010101001", "SignalName": "supply_temp",
                         "UpValue": "30", "UpReconverValue": "28", "UpAlarmLevel": "2",
                         "LowValue": 5, "LowReconverValue": 7, "LowAlarmLevel": 3}})");
    EXPECT_EQ(device.upThresholdMap_,
              (ThresholdMap{{"supply_temp", ThresholdEntry("010101001001", 30.0f, 28.0f, false, 2)}}));
    EXPECT_EQ(device.lowThresholdMap_,
              (ThresholdMap{{"supply_temp", ThresholdEntry("010101001003", 5.0f, 7.0f, false, 3)}}));
    EXPECT_TRUE(device.up2ThresholdMap_.empty());
    EXPECT_TRUE(device.low2ThresholdMap_.empty());
    EXPECT_EQ(host.observer->services(), std::vector<std::string>{"InitSetting"});
}

// The values run from 1 to 12 without a repeat, so a number landing in the wrong field or table
// cannot go unnoticed.
TEST_F(ThresholdTablesTest, EverySuffixAndTableOfItsOwn) {
    readMode5(R"({"t": {"ID": "S", "SignalName": "n",
        "UpValue": 1, "UpReconverValue": 2, "UpAlarmLevel": 3,
        "Up2Value": 4, "Up2ReconverValue": 5, "Up2AlarmLevel": 6,
        "LowValue": 7, "LowReconverValue": 8, "LowAlarmLevel": 9,
        "Low2Value": 10, "Low2ReconverValue": 11, "Low2AlarmLevel": 12}})");
    EXPECT_EQ(device.upThresholdMap_.at("n"), ThresholdEntry("S001", 1.0f, 2.0f, false, 3));
    EXPECT_EQ(device.up2ThresholdMap_.at("n"), ThresholdEntry("S002", 4.0f, 5.0f, false, 6));
    EXPECT_EQ(device.lowThresholdMap_.at("n"), ThresholdEntry("S003", 7.0f, 8.0f, false, 9));
    EXPECT_EQ(device.low2ThresholdMap_.at("n"), ThresholdEntry("S004", 10.0f, 11.0f, false, 12));
}

TEST_F(ThresholdTablesTest, NoObjectOfMembersEmptiesTheTables) {
    for (const char* thresholdSetting :
         {"", "null", "[]", R"([{"ID": "1", "SignalName": "a"}])", "7", "{}"}) {
        // Refilled for each case, since the tables would otherwise be empty already from the case
        // before. The array case holds a plausible row, yet yields none because the container is
        // no object.
        fillEveryTable();
        readMode5(thresholdSetting);
        EXPECT_TRUE(everyTableEmpty()) << thresholdSetting;
    }
}

// Text counts up to where it stops being a number: "28.5x" gives 28.5, "abc" gives 0 and the level
// "2.9" gives 2. A numeric ID is turned into text before the suffix, so 10101 becomes 10101001.
TEST_F(ThresholdTablesTest, MemberValuesAsTextAndNumbers) {
    const std::string complete = R"("UpValue": "30", "UpReconverValue": "28", "UpAlarmLevel": "2")";
    const struct {
        std::string member;
        std::optional<ThresholdEntry> up;  // the entry under "n", if any
        bool low;                          // whether a low entry is made
    } cases[] = {
        {R"({"ID": "S", "SignalName": "n", )" + complete + "}",
         ThresholdEntry("S001", 30.0f, 28.0f, false, 2), false},
        {R"({"ID": "S", "SignalName": "n", "UpValue": 30, "UpReconverValue": 28.0, "UpAlarmLevel": 2})",
         ThresholdEntry("S001", 30.0f, 28.0f, false, 2), false},
        {R"({"ID": 10101, "SignalName": "n", )" + complete + "}",
         ThresholdEntry("10101001", 30.0f, 28.0f, false, 2), false},
        {R"({"ID": "S", "SignalName": "n", "UpValue": "abc", "UpReconverValue": "28.5x", "UpAlarmLevel": "2.9"})",
         ThresholdEntry("S001", 0.0f, 28.5f, false, 2), false},
        {R"({"ID": "S", "SignalName": "n", "UpValue": "0.1", "UpReconverValue": "-1e3", "UpAlarmLevel": "-4"})",
         ThresholdEntry("S001", 0.1f, -1000.0f, false, -4), false},
        // A level needs all three values, none of them empty.
        {R"({"ID": "S", "SignalName": "n", )" + complete +
             R"(, "LowValue": "5", "LowReconverValue": "7", "LowAlarmLevel": ""})",
         ThresholdEntry("S001", 30.0f, 28.0f, false, 2), false},
        {R"({"ID": "S", "SignalName": "n", )" + complete +
             R"(, "LowValue": "5", "LowReconverValue": null, "LowAlarmLevel": "1"})",
         ThresholdEntry("S001", 30.0f, 28.0f, false, 2), false},
        {R"({"ID": "S", "SignalName": "n", "LowValue": "5", "LowReconverValue": "7", "LowAlarmLevel": "1"})",
         std::nullopt, true},
        // A row needs its ID and its signal.
        {R"({"SignalName": "n", )" + complete + "}", std::nullopt, false},
        {R"({"ID": "", "SignalName": "n", )" + complete + "}", std::nullopt, false},
        {R"({"ID": "S", "SignalName": "", )" + complete + "}", std::nullopt, false},
        {R"({"ID": "S", "SignalName": null, )" + complete + "}", std::nullopt, false},
        {R"("not an object")", std::nullopt, false},
    };
    for (const auto& c : cases) {
        readMode5(R"({"m": )" + c.member + "}");
        const auto up = device.upThresholdMap_.find("n");
        if (c.up) {
            // Stops the test here, because the next check dereferences the iterator.
            ASSERT_NE(up, device.upThresholdMap_.end()) << c.member;
            EXPECT_EQ(up->second, *c.up) << c.member;
            EXPECT_EQ(device.upThresholdMap_.size(), 1u) << c.member;
        } else {
            EXPECT_TRUE(device.upThresholdMap_.empty()) << c.member;
        }
        EXPECT_EQ(device.lowThresholdMap_.size(), c.low ? 1u : 0u) << c.member;
    }
}

TEST_F(ThresholdTablesTest, LaterMemberReplacesOnlyTheLevelsItCompletes) {
    // Json::Value keeps members sorted by name, so "a" comes before "b". Both complete the upper
    // level, where B's row wins; "b" has no lower values, so A003 stays.
    readMode5(R"({
        "a": {"ID": "A", "SignalName": "n", "UpValue": 1, "UpReconverValue": 0, "UpAlarmLevel": 1,
              "LowValue": -1, "LowReconverValue": 0, "LowAlarmLevel": 1},
        "b": {"ID": "B", "SignalName": "n", "UpValue": 2, "UpReconverValue": 1, "UpAlarmLevel": 2}})");
    EXPECT_EQ(device.upThresholdMap_.at("n"), ThresholdEntry("B001", 2.0f, 1.0f, false, 2));
    EXPECT_EQ(device.lowThresholdMap_.at("n"), ThresholdEntry("A003", -1.0f, 0.0f, false, 1));
}

TEST_F(ThresholdTablesTest, TextFromAnArrayLeavesInitSetting) {
    fillEveryTable();
    EXPECT_THROW(readMode5(R"({"a": {"ID": "A", "SignalName": "n", "UpValue": [1],
                                     "UpReconverValue": 0, "UpAlarmLevel": 1}})"),
                 Json::LogicError);
    // The planted rows are gone although the read failed: clearing comes before the rows are
    // converted. No call reached the observer either.
    EXPECT_TRUE(everyTableEmpty());
    EXPECT_TRUE(host.observer->calls().empty());
}

}  // namespace
