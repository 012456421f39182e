// A whole zevo-host discover over loopback against scripted equipment
// that answers the Who-Is as a device and as a router for a station of
// another network: the device is listed with the names it gives to the
// port that asked it, the routed station is told about and not listed.
#include <gtest/gtest.h>

#include <sstream>

#include "standin/commands/device_discovery.h"
#include "tests/runner/scripted_equipment.h"

namespace {

using testing_support::kLoopback;
using testing_support::ScriptedEquipment;

TEST(DiscoveryRunTest, ListsTheDeviceAndTellsOfTheStationBehindTheRouter) {
    const bacnet::RemoteStation behindRouter{5, 1, {0x21}};
    const ScriptedEquipment equipment(
        {testing_support::iAmDatagram(2001, behindRouter), testing_support::iAmDatagram(1001)}, "AHU-1");
    ASSERT_NE(equipment.port(), 0);
    standin::DiscoveryOptions options;
    options.bind = {kLoopback, 0};
    options.to = standin::Ipv4Endpoint{kLoopback, equipment.port()};
    options.seconds = 0.5;
    std::ostringstream out;
    std::ostringstream messages;

    EXPECT_EQ(standin::runDiscovery(options, out, messages), 0);
    const std::string at = "127.0.0.1:" + std::to_string(equipment.port());
    EXPECT_EQ(out.str(),
              "instance address vendor-id max-apdu segmentation name model\n"
              "1001 " +
                  at + " 0 1476 no-segmentation \"AHU-1\" -\n");
    EXPECT_EQ(messages.str(),
              "zevo-host: device 2001 answered through the router at " + at +
                  " from network 5, station 21: not listed, the host polls only devices on its "
                  "own network\n");
}

}  // namespace
