// Mode 3: the name and identity tables built from thresholdSetting and the
// lines that show them with the host's level and value per key.
#include <gtest/gtest.h>

#include "standin/host/zevo_host_access.h"
#include "tests/settings/settings_probe.h"

namespace {

// Each test feeds mode-3 settings to a device attached under data id 300 and compares the logged
// lines, then the two tables and the host's level and value maps. readMode3 is the common path: it
// builds the JSON, runs the reader with standard output captured and strips the mode line. Tables
// and maps live as long as the fixture, so entries made before a read, or left by an earlier one
// in the same test, are still there when the next read starts.
class IdentityTablesTest : public testing::Test {
protected:
    void SetUp() override { host.attach(device, 300, ""); }

    // Reads mode-3 settings with the given thresholdSetting member (none
    // when empty) and gives back what was logged after the mode line.
    std::string readMode3(const std::string& thresholdSetting) {
        // The outer object stays open here so that a second member can be added before the closing
        // brace. The argument is pasted in as raw JSON, which lets a test pass null, a number or
        // an array as easily as an object.
        std::string settings = R"({"appSetting": {"b_mode": 3})";
        if (!thresholdSetting.empty()) {
            settings += R"(, "thresholdSetting": )" + thresholdSetting;
        }
        settings += "}";
        const Json::Value parsed = parseJson(settings);
        // stdoutOf rethrows what the reader raised once the capture has ended, so readMode3 throws
        // too and a test can expect the error from it.
        const std::string out = stdoutOf([&] { device.readSettings(parsed); });
        const std::string modeLine = "InitSetting 300 b_mode_:3\n";
        // An EXPECT, since gtest's fatal assertions only compile in functions that return void.
        EXPECT_EQ(out.compare(0, modeLine.size(), modeLine), 0) << out;
        return out.substr(modeLine.size());
    }

    // Declared first so that the working directory is changed before the host and the device exist
    // and is put back after both are gone. The device is destroyed before the host it is attached
    // to.
    ScratchDirectory scratch;
    TestHost host;
    SettingsProbe device;
};

TEST_F(IdentityTablesTest, ExampleSignalIsStoredAndLogged) {
    const std::string out = readMode3(R"({
        "supply_temp": {"SignalName": "Supply air temperature", "NMAlarmID": "A0101",
                        "ID": "010101001", "SignalNumber": "1"}})");
    // The identity is NMAlarmID, ID and SignalNumber in that order, each followed by a semicolon,
    // the last one too.
    EXPECT_EQ(out,
              "here 1\n"
              "here 2\n"
              "here supply_temp\n"
              "brenik:supply_temp:A0101;010101001;1; level:0 value:0\n");
    EXPECT_EQ(device.signalNameMap_, (vatu::TextMap{{"supply_temp", "Supply air temperature"}}));
    EXPECT_EQ(device.signalIdsMap_, (vatu::TextMap{{"supply_temp", "A0101;010101001;1;"}}));
    // The lookups for the line leave the host a zero entry under the key.
    EXPECT_EQ(ZevoHostAccess::levelMap(device), (std::map<std::string, int>{{"supply_temp", 0}}));
    EXPECT_EQ(ZevoHostAccess::valueMap(device), (std::map<std::string, float>{{"supply_temp", 0.0f}}));
    EXPECT_EQ(host.observer->services(), std::vector<std::string>{"InitSetting"});
}

TEST_F(IdentityTablesTest, MembersInNameOrderWithTheHostsLevelAndValue) {
    // Key b has both a level and a value, key a only a value, so the line for a shows level 0
    // beside 0.333333, a third in six significant digits.
    ZevoHostAccess::levelMap(device)["b"] = 2;
    ZevoHostAccess::valueMap(device)["b"] = 21.25f;
    ZevoHostAccess::valueMap(device)["a"] = 1.0f / 3.0f;
    device.signalNameMap_["a"] = "earlier";
    // Not named in the settings below: it has to outlive the read, which adds to the table and
    // does not replace it.
    device.signalIdsMap_["old"] = "x;y;z;";

    // Written b before a, yet logged a first. The ID of b is a bare number and so has no leading
    // zero, which JSON does not allow; it comes out as the text 10101002.
    const std::string out = readMode3(R"({
        "b": {"SignalName": "B", "NMAlarmID": "N2", "ID": 10101002, "SignalNumber": 2},
        "a": {"SignalName": "A", "NMAlarmID": "N1", "ID": "010101001", "SignalNumber": "1"}})");
    EXPECT_EQ(out,
              "here 1\nhere 2\n"
              "here a\nbrenik:a:N1;010101001;1; level:0 value:0.333333\n"
              "here b\nbrenik:b:N2;10101002;2; level:2 value:21.25\n");
    EXPECT_EQ(device.signalNameMap_, (vatu::TextMap{{"a", "A"}, {"b", "B"}}));
    EXPECT_EQ(device.signalIdsMap_,
              (vatu::TextMap{{"a", "N1;010101001;1;"}, {"b", "N2;10101002;2;"}, {"old", "x;y;z;"}}));
}

// A member that is no object gets its "here" line and nothing else. In an object, an identity
// field that is absent or null is reported and leaves its place empty between the semicolons,
// while an empty string counts as present and is not reported. A missing SignalName is not
// reported either; it just makes no name entry.
TEST_F(IdentityTablesTest, IncompleteMembers) {
    const struct {
        const char* member;
        std::string out;   // after "here k"
        const char* name;  // nullptr: no name entry
        const char* identity;
    } cases[] = {
        {"7", "", nullptr, nullptr},
        {R"("text")", "", nullptr, nullptr},
        {R"({"SignalName": "Only name"})",
         "300 NMAlarmID is missing\n300 ID is missing\n300 SignalNumber is missing\n"
         "brenik:k:;;; level:0 value:0\n",
         "Only name", ";;;"},
        {R"({"SignalName": null, "NMAlarmID": "N", "ID": "I", "SignalNumber": null})",
         "300 SignalNumber is missing\nbrenik:k:N;I;; level:0 value:0\n", nullptr, "N;I;;"},
        {R"({"NMAlarmID": "", "ID": true, "SignalNumber": 1.5})", "brenik:k:;true;1.5; level:0 value:0\n",
         nullptr, ";true;1.5;"},
    };
    for (const auto& c : cases) {
        // Every case uses the key k, so an entry left by the case before would spoil the counts
        // below.
        device.signalNameMap_.clear();
        device.signalIdsMap_.clear();
        EXPECT_EQ(readMode3(std::string(R"({"k": )") + c.member + "}"), "here 1\nhere 2\nhere k\n" + c.out)
            << c.member;
        EXPECT_EQ(device.signalNameMap_.count("k"), c.name != nullptr ? 1u : 0u) << c.member;
        // Guards the comparison: a std::string must not be compared with a null pointer.
        if (c.name != nullptr) {
            EXPECT_EQ(device.signalNameMap_["k"], c.name);
        }
        EXPECT_EQ(device.signalIdsMap_.count("k"), c.identity != nullptr ? 1u : 0u) << c.member;
        if (c.identity != nullptr) {
            EXPECT_EQ(device.signalIdsMap_["k"], c.identity);
        }
    }
}

TEST_F(IdentityTablesTest, ThresholdSettingWithoutMembers) {
    const struct {
        const char* thresholdSetting;
        const char* out;
    } cases[] = {
        {"", "here 1\n"},
        {"null", "here 1\n"},
        {"5", "here 1\nhere 2\n"},
        {"{}", "here 1\nhere 2\n"},
        // An array holds no named members; it is not an error.
        {R"([{"SignalName": "A", "ID": "1"}])", "here 1\nhere 2\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readMode3(c.thresholdSetting), c.out) << c.thresholdSetting;
    }
    EXPECT_TRUE(device.signalNameMap_.empty());
    EXPECT_TRUE(device.signalIdsMap_.empty());
    // The observer is not cleared between the cases, so this is one host call for each of the five
    // reads.
    EXPECT_EQ(host.observer->callsOf("InitSetting").size(), 5u);
}

TEST_F(IdentityTablesTest, TextFromAnArrayLeavesInitSetting) {
    EXPECT_THROW(readMode3(R"({"k": {"SignalName": "A", "ID": ["010101001"]}})"), Json::LogicError);
    // What came before the failing field stays.
    EXPECT_EQ(device.signalNameMap_, (vatu::TextMap{{"k", "A"}}));
    // NMAlarmID is absent and ID fails to convert, and no half-built identity is stored under k.
    EXPECT_TRUE(device.signalIdsMap_.empty());
    EXPECT_TRUE(host.observer->calls().empty());
}

}  // namespace
