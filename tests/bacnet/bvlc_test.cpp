/*
 * Pins the four-byte BVLC header in both directions. Encoding is swept over buffer sizes, while
 * decoding is checked against datagrams written out in hex, including shortened and contradictory
 * ones. The length field counts the header too, so 13 payload bytes encode as 17 (00 11).
 */
#include "standin/bacnet/codec/bvlc.h"

#include <gtest/gtest.h>

#include "tests/bacnet/codec_test_support.h"

namespace bacnet {
namespace {

using test::Bytes;
using test::hex;
using test::view;

TEST(Bvlc, HeaderCarriesFunctionAndTotalLength) {
    test::expectEncodesOnlyWithRoom(
        [](MutableBytes out) { return encodeBvlcHeader(out, BvlcFunction::OriginalUnicastNpdu, 13); },
        hex("81 0a 00 11"));
    // 508 payload bytes plus 4 make 512, which exercises the high length byte.
    test::expectEncodesOnlyWithRoom(
        [](MutableBytes out) { return encodeBvlcHeader(out, BvlcFunction::OriginalBroadcastNpdu, 0x1FC); },
        hex("81 0b 02 00"));
    std::uint8_t buffer[4];
    // 0xFFFC plus 4 is 0x10000, one past the 16-bit field, so the encoder must return 0.
    EXPECT_EQ(encodeBvlcHeader(MutableBytes{buffer, 4}, BvlcFunction::OriginalUnicastNpdu, 0xFFFC), 0u);
}

TEST(Bvlc, DecodesUnicastAndBroadcastUpToTheEndOfTheDatagram) {
    const Bytes unicast = hex("81 0a 00 06 01 00");
    const auto decoded = decodeBvlc(view(unicast));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.value().function, BvlcFunction::OriginalUnicastNpdu);
    EXPECT_EQ(decoded.value().npdu.size, 2u);
    // Pointer equality proves the NPDU is a view into the datagram, which must therefore outlive
    // it.
    EXPECT_EQ(decoded.value().npdu.data, unicast.data() + 4);
    test::expectEveryPrefixFails(decodeBvlc, unicast);

    // A length of 4 is header only and still decodes.
    const Bytes broadcast = hex("81 0b 00 04");
    ASSERT_TRUE(decodeBvlc(view(broadcast)));
    EXPECT_EQ(decodeBvlc(view(broadcast)).value().function, BvlcFunction::OriginalBroadcastNpdu);
}

TEST(Bvlc, RefusesDatagramsItDoesNotCarry) {
    // For six bytes, a stated length of 7 is Truncated but 5 is Malformed, because one byte is
    // left over.
    const test::RefusedCase cases[] = {
        {"not BACnet/IP", "82 0a 00 06 01 00", DecodeError::Unsupported},
        {"BVLC-Result", "81 00 00 06 00 00", DecodeError::Unsupported},
        {"Forwarded-NPDU", "81 04 00 0c 7f 00 00 01 ba c0 01 00", DecodeError::Unsupported},
        {"length beyond the datagram", "81 0a 00 07 01 00", DecodeError::Truncated},
        {"length of 65535 in a short datagram", "81 0a ff ff 01 00", DecodeError::Truncated},
        {"bytes after the length", "81 0a 00 05 01 00", DecodeError::Malformed},
        {"length shorter than the header", "81 0a 00 03 01 00", DecodeError::Malformed},
    };
    test::expectRefused(decodeBvlc, cases);
}

}  // namespace
}  // namespace bacnet
