/*
 * Checks that an Abort PDU survives encoding and decoding, and that the encoder needs the full
 * room and the decoder the full length. Each case is compared with its literal octets first, so a
 * matching mistake in both directions would still show.
 */
#include "standin/bacnet/codec/abort.h"

#include <gtest/gtest.h>

#include "tests/bacnet/codec_test_support.h"

namespace bacnet {
namespace {

using test::Bytes;
using test::hex;
using test::view;

TEST(Abort, ServerFlagIsTheLowBitOfTheFirstOctet) {
    struct Case {
        AbortPdu abort;
        const char* wire;
    };
    // The high half of the first octet is PDU type 7; its low bit is set when the server aborts,
    // giving 71 or 70.
    const Case cases[] = {
        {AbortPdu{true, 1, AbortReason::SegmentationNotSupported}, "71 01 04"},
        {AbortPdu{false, 255, AbortReason::ApduTooLong}, "70 ff 0b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wire);
        const Bytes wire = hex(c.wire);
        test::expectEncodesOnlyWithRoom([&](MutableBytes out) { return encodeAbortApdu(out, c.abort); },
                                        wire);
        const auto decoded = decodeAbortApdu(view(wire));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded.value().fromServer, c.abort.fromServer);
        EXPECT_EQ(decoded.value().invokeId, c.abort.invokeId);
        EXPECT_EQ(decoded.value().reason, c.abort.reason);
        test::expectEveryPrefixFails(decodeAbortApdu, wire);
    }
}

TEST(Abort, RefusesAnotherPduType) {
    // A Reject has the same three-octet shape, so only the type in the first octet tells it apart.
    const Bytes reject = hex("60 01 04");
    EXPECT_EQ(decodeAbortApdu(view(reject)).error(), DecodeError::UnexpectedTag);
}

}  // namespace
}  // namespace bacnet
