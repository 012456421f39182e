// The B mode read from appSetting/b_mode, and what InitSetting does around
// it: the data id in the record and the host's own settings at the end.
#include <gtest/gtest.h>

#include <json/value.h>

#include "tests/settings/settings_probe.h"

namespace {

// A device left in mode 1 looks for a dictionary; none is in the scratch
// directory.
const char kNoDictionary[] =
    "data_id:300 model:vatu_korm1 b ini not found\n"
    "parse ini/yaml filename:\n";

class BModeTest : public testing::Test {
protected:
    void SetUp() override { host.attach(device, 300, ""); }

    ScratchDirectory scratch;
    TestHost host;
    SettingsProbe device;
};

TEST_F(BModeTest, ModeComesFromTheTextOfBMode) {
    const struct {
        const char* settings;
        int modeBefore;
        int modeAfter;
        std::string out;
    } cases[] = {
        {R"({"appSetting": {"b_mode": "5"}})", 1, 5, "InitSetting 300 b_mode_:5\n"},
        {R"({"appSetting": {"b_mode": 5}})", 1, 5, "InitSetting 300 b_mode_:5\n"},
        {R"({"appSetting": {"b_mode": "3x"}})", 1, 3, "InitSetting 300 b_mode_:3\nhere 1\n"},
        {R"({"appSetting": {"b_mode": 7.9}})", 1, 7, "InitSetting 300 b_mode_:7\n"},
        {R"({"appSetting": {"b_mode": "fan"}})", 1, 0, "InitSetting 300 b_mode_:0\n"},
        {R"({"appSetting": {"b_mode": true}})", 1, 0, "InitSetting 300 b_mode_:0\n"},
        {R"({"appSetting": {"b_mode": ""}})", 5, 0, "InitSetting 300 b_mode_:0\n"},
        // Settings that name no mode keep the device's.
        {R"({})", 1, 1, kNoDictionary},
        {R"({"appSetting": {"b_mode": null}})", 1, 1, kNoDictionary},
        {R"({"appSetting": {"mode": 5}})", 1, 1, kNoDictionary},
        {R"({"appSetting": "5"})", 1, 1, kNoDictionary},
        {R"({"appSetting": null, "b_mode": 5})", 1, 1, kNoDictionary},
        {R"({})", 0, 0, ""},
        {R"({})", 5, 5, ""},
    };
    for (const auto& c : cases) {
        device.b_mode_ = c.modeBefore;
        host.observer->clear();
        bool result = false;
        EXPECT_EQ(stdoutOf([&] { result = device.readSettings(parseJson(c.settings)); }), c.out)
            << c.settings;
        EXPECT_TRUE(result) << c.settings;
        EXPECT_EQ(device.b_mode_, c.modeAfter) << c.settings;
        EXPECT_EQ(host.observer->services(), std::vector<std::string>{"InitSetting"}) << c.settings;
    }
}

TEST_F(BModeTest, ModeWithoutATextFormLeavesBeforeTheHost) {
    for (const char* settings :
         {R"({"appSetting": {"b_mode": [5]}})", R"({"appSetting": {"b_mode": {"value": 5}}})"}) {
        EXPECT_THROW(stdoutOf([&] { device.readSettings(parseJson(settings)); }), Json::LogicError)
            << settings;
    }
    // The data id is in the record before the settings are looked at.
    EXPECT_EQ(device.data_.dataId(), 300u);
    EXPECT_EQ(device.b_mode_, 1);
    EXPECT_TRUE(host.observer->calls().empty());
}

}  // namespace
