/*
 * Checks the text form of an IPv4 endpoint, in which the port is optional, and the test for
 * addresses that name a single station. Parsing takes the whole text or nothing.
 */
#include "standin/bacnet/client/ipv4_endpoint.h"

#include <gtest/gtest.h>

namespace standin {
namespace {

TEST(Ipv4Endpoint, ParsesAddressWithOrWithoutPort) {
    struct Case {
        const char* text;
        Ipv4Endpoint expected;
    };
    const Case cases[] = {
        {"127.0.0.1", {0x7F000001, 47808}},
        {"192.168.1.20:47809", {0xC0A80114, 47809}},
        {"10.0.0.1:1", {0x0A000001, 1}},
        {"10.0.0.1:65535", {0x0A000001, 65535}},
        {"0.0.0.0:0", {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parseIpv4Endpoint(c.text, 47808);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(*parsed, c.expected);
    }
    EXPECT_EQ(toString(Ipv4Endpoint{0xC0A80114, 47809}), "192.168.1.20:47809");
}

TEST(Ipv4Endpoint, RefusesAnythingElse) {
    // Leading zeros, blanks, signs and an empty port are refused too, not skipped.
    for (const char* text : {"", "localhost", "1.2.3", "1.2.3.4.5", "1.2.3.256", "01.2.3.4", " 1.2.3.4",
                             "1.2.3.4 ", "1.2.3.4:", ":47808", "1.2.3.4:65536", "1.2.3.4:-1", "1.2.3.4:+80",
                             "1.2.3.4:80x", "1.2.3.4:80:81", "::1", "1.2.3.4:999999"}) {
        EXPECT_FALSE(parseIpv4Endpoint(text, 47808)) << '"' << text << '"';
    }
}

// Refused in turn: port 0, the unspecified address, limited broadcast and multicast 224.0.0.1.
TEST(Ipv4Endpoint, OnlyOneStationIsAUnicastPeer) {
    EXPECT_TRUE(isUnicastPeer(Ipv4Endpoint{0x7F000001, 47808}));
    EXPECT_FALSE(isUnicastPeer(Ipv4Endpoint{0x7F000001, 0}));
    EXPECT_FALSE(isUnicastPeer(Ipv4Endpoint{0, 47808}));
    EXPECT_FALSE(isUnicastPeer(Ipv4Endpoint{0xFFFFFFFF, 47808}));
    EXPECT_FALSE(isUnicastPeer(Ipv4Endpoint{0xE0000001, 47808}));
}

}  // namespace
}  // namespace standin
