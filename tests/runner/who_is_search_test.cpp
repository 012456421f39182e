// What a Who-Is search takes for a device found: an I-Am from the device
// itself, not one a router forwarded from a station of another network,
// which the host could not poll at the router's address.
#include "standin/bacnet/client/who_is_search.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "standin/bacnet/client/in_memory_transport.h"
#include "tests/runner/scripted_equipment.h"

namespace {

using namespace std::chrono_literals;

const standin::Ipv4Endpoint kLocal{0xC6120001, 47808};   // 198.18.0.1
const standin::Ipv4Endpoint kDevice{0xC612000B, 47808};  // 198.18.0.11
const standin::Ipv4Endpoint kRouter{0xC6120005, 47808};  // 198.18.0.5

TEST(WhoIsSearchTest, AnIAmThroughARouterIsNoDeviceFoundAndIsKeptAsideOnce) {
    auto transport = std::make_unique<standin::InMemoryTransport>(kLocal);
    standin::InMemoryTransport& link = *transport;
    standin::WhoIsSearch search(std::move(transport));
    const bacnet::RemoteStation behindRouter{5, 1, {0x21}};
    // The router answers each Who-Is, so the same station comes twice.
    link.deliver(kRouter, testing_support::iAmDatagram(2001, behindRouter));
    link.deliver(kRouter, testing_support::iAmDatagram(2001, behindRouter));
    link.deliver(kDevice, testing_support::iAmDatagram(1001));
    link.settle();

    const auto found = search.nextIAm(std::chrono::steady_clock::now() + 30s);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->address, kDevice);
    EXPECT_EQ(found->iAm.device.instance, 1001u);
    EXPECT_FALSE(search.nextIAm(std::chrono::steady_clock::now() + 50ms));

    const auto routed = search.routedIAms();
    ASSERT_EQ(routed.size(), 1u);
    EXPECT_EQ(routed[0].router, kRouter);
    EXPECT_EQ(routed[0].station, behindRouter);
    EXPECT_EQ(routed[0].iAm.device.instance, 2001u);
}

}  // namespace
