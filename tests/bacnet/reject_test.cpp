/*
 * Holds the Reject PDU codec to one fixed encoding in both directions and checks that another PDU
 * type is refused.
 */
#include "standin/bacnet/codec/reject.h"

#include <gtest/gtest.h>

#include "tests/bacnet/codec_test_support.h"

namespace bacnet {
namespace {

using test::Bytes;
using test::hex;
using test::view;

TEST(Reject, CarriesInvokeIdAndReason) {
    const Bytes wire = hex("60 2a 05");
    test::expectEncodesOnlyWithRoom(
        [](MutableBytes out) {
            return encodeRejectApdu(out, RejectPdu{42, RejectReason::MissingRequiredParameter});
        },
        wire);
    const auto decoded = decodeRejectApdu(view(wire));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.value().invokeId, 42);
    EXPECT_EQ(decoded.value().reason, RejectReason::MissingRequiredParameter);
    test::expectEveryPrefixFails(decodeRejectApdu, wire);
}

TEST(Reject, RefusesAnotherPduType) {
    // The last two octets equal the Reject's, so the refusal comes from the first, whose high four
    // bits hold the PDU type: 7 here, 6 for a Reject.
    const Bytes abort = hex("71 2a 05");
    EXPECT_EQ(decodeRejectApdu(view(abort)).error(), DecodeError::UnexpectedTag);
}

}  // namespace
}  // namespace bacnet
