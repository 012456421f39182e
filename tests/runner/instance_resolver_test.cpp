// Devices by instance: an I-Am from the device itself gives the entry its
// address; one that a router forwarded does not, and the host says why
// that instance will not be found.
#include "standin/runner/supervision/instance_resolver.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/runner/scripted_equipment.h"

namespace {

using testing_support::ScriptedEquipment;

// Leaves the config without an address, which is what the resolver has to fill in.
standin::DeviceEntry entryFor(std::uint32_t dataId, std::uint32_t instance) {
    standin::DeviceEntry entry;
    entry.dataId = dataId;
    entry.deviceInstance = instance;
    return entry;
}

TEST(InstanceResolverTest, TheDeviceIsFoundAtItsAddressAndTheOneBehindARouterIsToldAbout) {
    // The answer for 7002 carries a remote station on network 5, as a router adds when forwarding.
    // The one for 7001 has none, so it counts as coming from the device itself.
    const ScriptedEquipment equipment(
        {testing_support::iAmDatagram(7002, bacnet::RemoteStation{5, 1, {0x21}}),
         testing_support::iAmDatagram(7001)});
    ASSERT_NE(equipment.port(), 0);
    const std::string at = "127.0.0.1:" + std::to_string(equipment.port());
    standin::HostConfig config;
    config.bind = standin::Ipv4Endpoint{standin::kLoopbackAddress, 0};
    // The question goes straight to the scripted port on loopback, so the test does not depend on
    // the machine's network.
    config.whoIs = standin::Ipv4Endpoint{standin::kLoopbackAddress, equipment.port()};
    config.discoveryTimeout = std::chrono::milliseconds(500);

    testing::internal::CaptureStderr();
    std::vector<standin::DeviceEntry> found;
    {
        // The resolver is destroyed before the captured text is taken, so whatever it writes up to
        // its end is included.
        standin::InstanceResolver resolver(config, {entryFor(1, 7001), entryFor(2, 7002)});
        found = resolver.resolveAtStart();
        // 7002 is still waiting, because an answer through a router does not settle it.
        EXPECT_TRUE(resolver.anyPending());
    }
    const std::string said = testing::internal::GetCapturedStderr();

    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].dataId, 1u);
    EXPECT_EQ(found[0].config["address"].asString(), at);
    // The whole text is compared, so nothing may be said about data id 1, which was found.
    EXPECT_EQ(said,
              "zevo-host: data id 2: device instance 7002 not found; asking again every 30 s\n"
              "zevo-host: data id 2: device instance 7002 answered through the router at " +
                  at +
                  " from network 5, which the host cannot poll through: it polls only devices on its own "
                  "network\n");
}

}  // namespace
