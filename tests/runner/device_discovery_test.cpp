// What zevo-host discover prints for the devices it found: a header, then
// the devices sorted by instance, a text the device has not and one it did
// not give in time each shown as such, and a configuration that the
// runner reads back.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "standin/commands/device_discovery.h"
#include "standin/runner/config/host_config.h"

namespace {

using standin::DeviceText;
using standin::DiscoveredDevice;
using standin::DiscoveryFormat;

std::vector<DiscoveredDevice> twoDevices() {
    DiscoveredDevice named{
        {standin::Ipv4Endpoint{0xC6120010, 47808}, {}},
        {{DeviceText::State::Read, "AHU \"north\""}, {DeviceText::State::Read, "vatu 7"}, {}}};
    named.found.iAm.device.instance = 4194302;
    named.found.iAm.vendorId = 260;
    named.found.iAm.maxApduLengthAccepted = 480;
    named.found.iAm.segmentation = bacnet::Segmentation::SegmentedBoth;
    // It has no name, and did not answer in time for its model.
    DiscoveredDevice silent{{standin::Ipv4Endpoint{0xC6120011, 47809}, {}},
                            {{DeviceText::State::NotGiven, ""}, {DeviceText::State::NotRead, ""}, {}}};
    silent.found.iAm.device.instance = 0;
    return {named, silent};
}

struct FormatCase {
    const char* name;
    DiscoveryFormat format;
    const char* expected;
};

class DiscoveryTextTest : public testing::TestWithParam<FormatCase> {};

TEST_P(DiscoveryTextTest, SortsByInstanceAndShowsMissingTexts) {
    EXPECT_EQ(standin::discoveryText(twoDevices(), GetParam().format), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DiscoveryTextTest,
    testing::Values(
        FormatCase{"table", DiscoveryFormat::Table,
                   "instance address vendor-id max-apdu segmentation name model\n"
                   "0 198.18.0.17:47809 0 1476 no-segmentation - not-read\n"
                   "4194302 198.18.0.16:47808 260 480 segmented-both \"AHU \\\"north\\\"\" \"vatu 7\"\n"},
        FormatCase{
            "json", DiscoveryFormat::Json,
            "{\"address\":\"198.18.0.17:47809\",\"instance\":0,\"maxApdu\":1476,\"model\":null,\"name\":null,"
            "\"notRead\":[\"model\"],\"segmentation\":\"no-segmentation\",\"vendorId\":0}\n"
            "{\"address\":\"198.18.0.16:47808\",\"instance\":4194302,\"maxApdu\":480,\"model\":\"vatu 7\","
            "\"name\":\"AHU "
            "\\\"north\\\"\",\"notRead\":[],\"segmentation\":\"segmented-both\",\"vendorId\":260}\n"}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST(DiscoveryConfigTest, IsAConfigurationOfTheDevicesFound) {
    const standin::HostConfig config =
        standin::parseHostConfig(standin::discoveryText(twoDevices(), DiscoveryFormat::Config), "found.json");
    ASSERT_EQ(config.devices.size(), 2u);
    EXPECT_EQ(config.devices[0].dataId, 1u);
    EXPECT_EQ(config.devices[0].config["address"].asString(), "198.18.0.17:47809");
    EXPECT_EQ(config.devices[1].dataId, 2u);
    EXPECT_EQ(config.devices[1].config["address"].asString(), "198.18.0.16:47808");
    EXPECT_TRUE(standin::parseHostConfig(standin::discoveryText({}, DiscoveryFormat::Config), "none.json")
                    .devices.empty());
}

TEST(DiscoveryConfigTest, LabelsEachDeviceAndPointWithWhatTheEquipmentCallsThem) {
    std::vector<DiscoveredDevice> devices = twoDevices();
    using standin::PointTexts;
    // A name too long for a label is cut to its first 64 characters (here
    // two bytes each); an empty one, one not given and one not read are
    // left out, as is a point that gave neither name nor units.
    std::string longName;
    for (int k = 0; k < 70; ++k) {
        longName += "\u00e9";
    }
    devices[0].texts.points = {
        {{OBJECT_BINARY_INPUT, 3000253}, {DeviceText::State::Read, "Fan \"A\""}, std::nullopt},
        {{OBJECT_BINARY_INPUT, 3000254}, {DeviceText::State::Read, longName}, std::nullopt},
        {{OBJECT_BINARY_INPUT, 3000255}, {DeviceText::State::Read, ""}, std::nullopt},
        {{OBJECT_BINARY_INPUT, 3000256}, {DeviceText::State::NotGiven, ""}, std::nullopt},
        {{OBJECT_ANALOG_INPUT, 3000244}, {DeviceText::State::Read, "Room"}, 62u},
        {{OBJECT_ANALOG_INPUT, 3000245}, {DeviceText::State::NotGiven, ""}, 29u},
        {{OBJECT_ANALOG_INPUT, 3000246}, {DeviceText::State::NotRead, ""}, 47813u},
    };
    const standin::HostConfig config =
        standin::parseHostConfig(standin::discoveryText(devices, DiscoveryFormat::Config), "found.json");
    ASSERT_EQ(config.devices.size(), 2u);
    // The device without a name, first by instance, has no labels.
    EXPECT_FALSE(config.devices[0].labels);
    const auto& labels = config.devices[1].labels;
    ASSERT_TRUE(labels);
    EXPECT_EQ(labels->name, "AHU \"north\"");
    const std::map<std::string, standin::PointLabel> points = {
        {"bi3000253", {"Fan \"A\"", std::nullopt}},
        {"bi3000254", {longName.substr(0, 128), std::nullopt}},
        {"ai3000244", {"Room", "degrees-celsius"}},
        {"ai3000245", {std::nullopt, "percent-relative-humidity"}},
        {"ai3000246", {std::nullopt, "47813"}},
    };
    EXPECT_EQ(labels->points, points);
}

}  // namespace
