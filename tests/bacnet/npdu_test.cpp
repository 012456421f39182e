/*
 * Checks the network layer header that precedes an APDU. The control octet says which routing
 * fields follow, so the cases pair an Npdu with its bytes and run them through encoder and decoder
 * both ways. The decoded length tells the caller where the APDU starts.
 */
#include "standin/bacnet/codec/npdu.h"

#include <gtest/gtest.h>

#include "tests/bacnet/codec_test_support.h"

namespace bacnet {
namespace {

using test::Bytes;
using test::hex;
using test::view;

// `mac` must fit the array inside RemoteStation; the longest one passed here has six octets. An
// empty one gives length 0, which as a destination means a broadcast on that network.
RemoteStation station(std::uint16_t network, Bytes mac) {
    RemoteStation result;
    result.network = network;
    result.macLength = static_cast<std::uint8_t>(mac.size());
    for (std::size_t i = 0; i < mac.size(); ++i) {
        result.mac[i] = mac[i];
    }
    return result;
}

struct NpduCase {
    const char* name;
    Npdu npdu;
    const char* wire;
};

Npdu localRequest() {
    Npdu npdu;
    npdu.expectingReply = true;
    return npdu;
}

// Sets each optional part at once. The control octet becomes 0x20 for the destination, 0x08 for
// the source and 0x01 for urgent priority: 29. The hop count, 254 or fe, comes last, behind the
// source.
Npdu routedAnswer() {
    Npdu npdu;
    npdu.priority = NetworkPriority::Urgent;
    npdu.destination = station(5, {0x0A});
    npdu.source = station(0x1234, {0xC0, 0xA8, 0x01, 0x02, 0xBA, 0xC0});
    npdu.hopCount = 254;
    return npdu;
}

Npdu globalBroadcast() {
    Npdu npdu;
    // Network 0xFFFF addresses all networks. The hop count keeps its default, seen as the final ff
    // on the wire.
    npdu.destination = station(0xFFFF, {});
    return npdu;
}

TEST(Npdu, EncodesControlOctetAndRoutingFieldsAndDecodesBack) {
    const NpduCase cases[] = {
        {"local, no reply expected", Npdu{}, "01 00"},
        {"local confirmed request", localRequest(), "01 04"},
        {"routed answer", routedAnswer(), "01 29 00 05 01 0a 12 34 06 c0 a8 01 02 ba c0 fe"},
        {"global broadcast", globalBroadcast(), "01 20 ff ff 00 ff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes wire = hex(c.wire);
        test::expectEncodesOnlyWithRoom([&](MutableBytes out) { return encodeNpdu(out, c.npdu); }, wire);
        const auto decoded = decodeNpdu(view(wire));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded.length(), wire.size());
        EXPECT_EQ(decoded.value().expectingReply, c.npdu.expectingReply);
        EXPECT_EQ(decoded.value().priority, c.npdu.priority);
        EXPECT_EQ(decoded.value().destination, c.npdu.destination);
        EXPECT_EQ(decoded.value().source, c.npdu.source);
        // Without a destination no hop count is sent, so there is nothing to compare.
        if (c.npdu.destination) {
            EXPECT_EQ(decoded.value().hopCount, c.npdu.hopCount);
        }
        test::expectEveryPrefixFails(decodeNpdu, wire);
    }
}

TEST(Npdu, HeaderLengthLeavesTheApduAfterIt) {
    const Bytes wire = hex("01 08 00 07 01 03 30 01 0c");
    const auto decoded = decodeNpdu(view(wire));
    ASSERT_TRUE(decoded);
    // Two octets of version and control, two of network, one of length and one of address make 6;
    // the remaining 30 01 0c must neither be consumed nor cause a failure.
    EXPECT_EQ(decoded.length(), 6u);
    EXPECT_EQ(decoded.value().source, station(7, {0x03}));
}

TEST(Npdu, RefusesWhatIsNotApplicationTrafficOrContradictsItself) {
    // In the DLEN case six address octets are announced and two are present.
    const test::RefusedCase cases[] = {
        {"protocol version 2", "02 00", DecodeError::Unsupported},
        {"network layer message", "01 80 00", DecodeError::Unsupported},
        {"source without MAC address", "01 08 00 07 00", DecodeError::Malformed},
        {"MAC address longer than any data link's", "01 08 00 07 08 01 02 03 04 05 06 07 08",
         DecodeError::Unsupported},
        {"DLEN beyond the data", "01 20 00 05 06 01 02", DecodeError::Truncated},
        {"hop count missing", "01 20 00 05 01 0a", DecodeError::Truncated},
    };
    test::expectRefused(decodeNpdu, cases);
}

}  // namespace
}  // namespace bacnet
