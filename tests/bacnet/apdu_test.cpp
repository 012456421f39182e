/*
 * Checks the splitting of an APDU into its typed header and the remaining service data, and the
 * encoders that write such headers. Decoding is tried on a sample of each PDU type, on headers
 * that must be refused and on every shortened form of valid ones; encoding is compared octet by
 * octet.
 */
#include "standin/bacnet/codec/apdu.h"

#include <gtest/gtest.h>

#include "tests/bacnet/codec_test_support.h"

namespace bacnet {
namespace {

using test::Bytes;
using test::hex;
using test::view;

// Decodes `wire`, checks how much service data is left and returns the header by value. A copy is
// needed because the callers pass temporaries that are gone after the full expression.
template <typename Header>
Header decodeAs(const Bytes& wire, std::size_t serviceDataLength) {
    const auto decoded = decodeApdu(view(wire));
    EXPECT_TRUE(decoded) << test::toHex(wire);
    if (!decoded) {
        // An expectation does not end the function, so a default header is returned instead of
        // reading a failed result.
        return Header{};
    }
    EXPECT_EQ(decoded.value().serviceData.size, serviceDataLength);
    // The service data must be a view of the tail of `wire`, not a copy, so it is valid only as
    // long as the input.
    EXPECT_EQ(decoded.value().serviceData.data, wire.data() + wire.size() - serviceDataLength);
    const Header* header = std::get_if<Header>(&decoded.value().header);
    EXPECT_NE(header, nullptr) << "wrong PDU type for " << test::toHex(wire);
    return header ? *header : Header{};
}

TEST(Apdu, ClassifiesEachPduTypeWithItsInvokeIdAndService) {
    // 02 is type 0 with the segmented-response flag. In 65 the 6 stands for 64 segments and the 5
    // for 1476 octets; then come invoke ID 7 and service 12, which leaves 7 octets.
    const auto request = decodeAs<ConfirmedRequestHeader>(hex("02 65 07 0c 0c 00 ed c7 bd 19 55"), 7);
    EXPECT_EQ(request.invokeId, 7);
    EXPECT_EQ(request.service, 12);
    EXPECT_TRUE(request.segmentedResponseAccepted);
    EXPECT_EQ(request.maxSegmentsAccepted, MaxSegments::SixtyFour);
    EXPECT_EQ(request.maxApduAccepted, MaxApdu::Octets1476);

    EXPECT_EQ(decodeAs<UnconfirmedRequestHeader>(hex("10 08"), 0).service, 8);

    const auto simpleAck = decodeAs<SimpleAckHeader>(hex("20 11 0f"), 0);
    EXPECT_EQ(simpleAck.invokeId, 0x11);
    EXPECT_EQ(simpleAck.service, 15);

    const auto complexAck = decodeAs<ComplexAckHeader>(hex("30 01 0c 0c 00 ed c7 bd 19 55 3e 91 01 3f"), 11);
    EXPECT_EQ(complexAck.invokeId, 1);
    EXPECT_EQ(complexAck.service, 12);

    // 43 is type 4 with bit 1 set for a negative ACK and bit 0 for the server.
    const auto segmentAck = decodeAs<SegmentAckHeader>(hex("43 09 02 04"), 0);
    EXPECT_TRUE(segmentAck.negative);
    EXPECT_TRUE(segmentAck.fromServer);
    EXPECT_EQ(segmentAck.invokeId, 9);
    EXPECT_EQ(segmentAck.sequenceNumber, 2);
    EXPECT_EQ(segmentAck.windowSize, 4);

    // The error class and code are not part of this header: their four octets stay behind as
    // service data.
    const auto error = decodeAs<ErrorHeader>(hex("50 03 0c 91 01 91 1f"), 4);
    EXPECT_EQ(error.invokeId, 3);
    EXPECT_EQ(error.service, 12);

    // For Reject and Abort the reason belongs to the header, so no service data is left.
    const auto reject = decodeAs<RejectPdu>(hex("60 04 09"), 0);
    EXPECT_EQ(reject.invokeId, 4);
    EXPECT_EQ(reject.reason, RejectReason::UnrecognizedService);

    const auto abort = decodeAs<AbortPdu>(hex("71 05 04"), 0);
    EXPECT_TRUE(abort.fromServer);
    EXPECT_EQ(abort.invokeId, 5);
    EXPECT_EQ(abort.reason, AbortReason::SegmentationNotSupported);
}

TEST(Apdu, RefusesHeadersItCannotCarry) {
    // Bit 3 of the first octet marks a segmented message: 0a is a request with it, 3c a complex
    // ACK with it and the more-follows bit.
    const test::RefusedCase cases[] = {
        {"nothing", "", DecodeError::Truncated},
        {"segmented request", "0a 05 01 00 01 0c", DecodeError::Unsupported},
        {"segmented complex ACK", "3c 01 00 01 0c", DecodeError::Unsupported},
        {"PDU type 8", "80 01 02", DecodeError::Unsupported},
        {"PDU type 15", "f0 01 02", DecodeError::Unsupported},
    };
    test::expectRefused(decodeApdu, cases);
    // One minimal header per PDU type; cutting off any octets must give an error and no partly
    // filled header.
    for (const char* header : {"00 05 01 0c", "10 08", "20 01 0c", "30 01 0c", "40 01 02 03", "50 01 0c",
                               "60 01 09", "70 01 04"}) {
        test::expectEveryPrefixFails(decodeApdu, hex(header));
    }
}

TEST(Apdu, HeaderEncodersWriteTheStandardOctets) {
    ConfirmedRequestHeader request;
    request.invokeId = 1;
    request.service = 12;
    // An untouched request leaves the segment count unspecified and offers 1476 octets, which
    // makes the second octet 05.
    test::expectEncodesOnlyWithRoom(
        [&](MutableBytes out) { return encodeConfirmedRequestHeader(out, request); }, hex("00 05 01 0c"));
    // The flag turns the first octet into 02; code 2 for four segments and code 3 for 480 octets
    // make the second one 23.
    request.segmentedResponseAccepted = true;
    request.maxSegmentsAccepted = MaxSegments::Four;
    request.maxApduAccepted = MaxApdu::Octets480;
    test::expectEncodesOnlyWithRoom(
        [&](MutableBytes out) { return encodeConfirmedRequestHeader(out, request); }, hex("02 23 01 0c"));
    test::expectEncodesOnlyWithRoom(
        [](MutableBytes out) { return encodeUnconfirmedRequestHeader(out, UnconfirmedService::IAm); },
        hex("10 00"));
    test::expectEncodesOnlyWithRoom(
        [](MutableBytes out) {
            return encodeComplexAckHeader(out, ComplexAckHeader{0xFF, 12});
        },
        hex("30 ff 0c"));
    test::expectEncodesOnlyWithRoom(
        [](MutableBytes out) {
            return encodeErrorHeader(out, ErrorHeader{2, 12});
        },
        hex("50 02 0c"));
    test::expectEncodesOnlyWithRoom(
        [](MutableBytes out) {
            return encodeSimpleAckApdu(out, SimpleAckHeader{7, 15});
        },
        hex("20 07 0f"));
}

}  // namespace
}  // namespace bacnet
