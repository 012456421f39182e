// What zevo-host discover prints for the devices it found: a header, then
// the devices sorted by instance, a text the device has not and one it did
// not give in time each shown as such, and a configuration that the
// runner reads back.
#include <gtest/gtest.h>

#include "standin/commands/device_discovery.h"
#include "standin/runner/host_config.h"

namespace {

using standin::DeviceText;
using standin::DiscoveredDevice;
using standin::DiscoveryFormat;

std::vector<DiscoveredDevice> twoDevices() {
    DiscoveredDevice named{{standin::Ipv4Endpoint{0xC6120010, 47808}, {}},
                           {{DeviceText::State::Read, "AHU \"north\""}, {DeviceText::State::Read, "vatu 7"}}};
    named.found.iAm.device.instance = 4194302;
    named.found.iAm.vendorId = 260;
    named.found.iAm.maxApduLengthAccepted = 480;
    named.found.iAm.segmentation = bacnet::Segmentation::SegmentedBoth;
    // It has no name, and did not answer in time for its model.
    DiscoveredDevice silent{{standin::Ipv4Endpoint{0xC6120011, 47809}, {}},
                            {{DeviceText::State::NotGiven, ""}, {DeviceText::State::NotRead, ""}}};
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

}  // namespace
