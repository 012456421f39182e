/*
 * Checks ReadPropertyMultiple requests and ACKs, both as service data and as whole APDUs. A
 * request is a row of objects, each with a bracketed list of properties; an ACK repeats that shape
 * and gives a value or an error for each property. Neither states how many objects follow, so the
 * end of the data ends the row, and a cut exactly between two objects leaves a valid shorter
 * message. The prefix checks are arranged around that.
 */
#include "standin/bacnet/codec/read_property_multiple.h"

#include <gtest/gtest.h>

#include "standin/bacnet/codec/property_identifier.h"
#include "tests/bacnet/codec_test_support.h"

namespace bacnet {
namespace {

using test::Bytes;
using test::hex;
using test::view;

// 389001 is 0x05EF89; with device type 8 << 22 in front it appears as 02 05 ef 89.
const ObjectId kDevice{OBJECT_DEVICE, 389001};
const ObjectId kBinaryInput{OBJECT_BINARY_INPUT, 3000253};
const ObjectId kAnalogInput{OBJECT_ANALOG_INPUT, 3000244};

// kAll of the kDevice object and object-list [0].
const ReadPropertyMultipleRequest kDeviceRequest{
    {{kDevice, {{property::kAll, std::nullopt}, {property::kObjectList, 0}}}}};
// 0c holds the object, 1e and 1f bracket its list. Inside, 09 08 is property 8 without an index,
// and 09 4c 19 00 is property 76 with index 0. An index of 0 is sent, unlike an absent one.
const char* const kDeviceRequestWire = "0c 02 05 ef 89 1e 09 08 09 4c 19 00 1f";

TEST(ReadPropertyMultipleRequest, EncodesTheStandardOctetsAndDecodesBack) {
    const Bytes service = hex(kDeviceRequestWire);
    test::expectEncodesOnlyWithRoom(
        [](MutableBytes out) { return encodeReadPropertyMultipleRequest(out, kDeviceRequest); }, service);
    const auto decoded = decodeReadPropertyMultipleRequest(view(service));
    ASSERT_TRUE(decoded) << describe(decoded.error());
    EXPECT_EQ(decoded.value(), kDeviceRequest);
    // With a single object each proper prefix fails, because its list is closed only by the last
    // octet.
    test::expectEveryPrefixFails(decodeReadPropertyMultipleRequest, service);

    // Invoke ID 5, answers of at most 50 octets (the requester's limit is
    // what the server must keep to).
    test::expectEncodesOnlyWithRoom(
        [](MutableBytes out) {
            return encodeReadPropertyMultipleRequestApdu(out, 5, kDeviceRequest, MaxApdu::Octets50);
        },
        Bytes(hex(std::string("00 00 05 0e ") + kDeviceRequestWire)));
}

TEST(ReadPropertyMultipleRequest, SpecificationsFollowOneAnother) {
    const ReadPropertyMultipleRequest request{{{kBinaryInput, {{PROP_PRESENT_VALUE, std::nullopt}}},
                                               {kAnalogInput, {{property::kRequired, std::nullopt}}}}};
    // Nothing separates the two objects: the second 0c follows directly on the first 1f. The first
    // nine octets would therefore be a complete request of their own.
    const Bytes service = hex("0c 00 ed c7 bd 1e 09 55 1f 0c 00 2d c7 b4 1e 09 69 1f");
    test::expectEncodesOnlyWithRoom(
        [&](MutableBytes out) { return encodeReadPropertyMultipleRequest(out, request); }, service);
    const auto decoded = decodeReadPropertyMultipleRequest(view(service));
    ASSERT_TRUE(decoded) << describe(decoded.error());
    EXPECT_EQ(decoded.value(), request);
}

TEST(ReadPropertyMultipleRequest, RefusesWhatIsNotAListOfSpecifications) {
    // 40 00 00 is 0x400000, or 2 to the power of 22, the first property number out of range.
    const test::RefusedCase cases[] = {
        {"no specification", "", DecodeError::Truncated},
        {"object without its list", "0c 02 05 ef 89", DecodeError::Truncated},
        {"list never closed", "0c 02 05 ef 89 1e 09 08", DecodeError::Truncated},
        {"list closed by another tag", "0c 02 05 ef 89 1e 09 08 2f", DecodeError::UnexpectedTag},
        {"property beyond 22 bits", "0c 02 05 ef 89 1e 0b 40 00 00 1f", DecodeError::OutOfRange},
        {"object application-tagged", "c4 02 05 ef 89 1e 09 08 1f", DecodeError::UnexpectedTag},
    };
    test::expectRefused(decodeReadPropertyMultipleRequest, cases);
    // The encoder keeps the same rule as the decoder: a request without objects yields no bytes.
    EXPECT_EQ(test::encoded([](MutableBytes out) {
                  return encodeReadPropertyMultipleRequest(out, ReadPropertyMultipleRequest{});
              }),
              Bytes{});
}

// Encoded as class 91 02 and code 91 20, as seen between 5e and 5f in the ACK below.
const BacnetError kUnknownProperty{ErrorClass::Property, ErrorCode::UnknownProperty};

// A binary input's present value and status flags, an element of the
// kDevice's object-list, and a property that is not there.
const ReadPropertyMultipleAck kMixedAck{{
    {kBinaryInput,
     {{{PROP_PRESENT_VALUE, std::nullopt}, PropertyValue{Enumerated{1}}},
      {{property::kStatusFlags, std::nullopt}, PropertyValue{BitString{{false, false, false, false}}}},
      {{static_cast<BACNET_PROPERTY_ID>(4000), std::nullopt}, kUnknownProperty}}},
    {kDevice, {{{property::kObjectList, 1}, PropertyValue{kDevice}}}},
}};
// The context tags differ from those of a request: 2 is the property, 3 the index, 4 brackets a
// value and 5 an error. Property 4000 takes two octets, 2a 0f a0. The status flags 82 04 00 are
// one octet saying that four bits are unused, then the bits themselves.
const char* const kMixedAckWire =
    "0c 00 ed c7 bd 1e 29 55 4e 91 01 4f 29 6f 4e 82 04 00 4f 2a 0f a0 5e 91 02 91 20 5f 1f"
    " 0c 02 05 ef 89 1e 29 4c 39 01 4e c4 02 05 ef 89 4f 1f";
// Where the first result ends: a prefix that stops there is a valid ACK
// of one object, as nothing in a list at the end of the service data says
// how long it is (the datagram's length does).
constexpr std::size_t kFirstResultLength = 29;

TEST(ReadPropertyMultipleAck, EncodesValuesAndErrorsAndDecodesBack) {
    const Bytes service = hex(kMixedAckWire);
    test::expectEncodesOnlyWithRoom(
        [](MutableBytes out) { return encodeReadPropertyMultipleAck(out, kMixedAck); }, service);
    const auto decoded = decodeReadPropertyMultipleAck(view(service));
    ASSERT_TRUE(decoded) << describe(decoded.error());
    EXPECT_EQ(decoded.value(), kMixedAck);
    // Together the two runs cover sizes 1 to 28 and 30 to 46. Size 29 is left out because it
    // decodes, as checked next, and size 0 because an ACK without results has no service data.
    // Adding to the first result of `kMixedAck` means changing `kFirstResultLength` as well.
    const Bytes first(service.begin(), service.begin() + kFirstResultLength);
    test::expectEveryPrefixFails(decodeReadPropertyMultipleAck, first, 1);
    test::expectEveryPrefixFails(decodeReadPropertyMultipleAck, service, kFirstResultLength + 1);
    const auto one = decodeReadPropertyMultipleAck(view(first));
    ASSERT_TRUE(one);
    EXPECT_EQ(one.value().results, std::vector<ReadAccessResult>{kMixedAck.results[0]});

    // The header is 30 for a Complex-ACK, then invoke ID 5 and service 0e, which is 14.
    test::expectEncodesOnlyWithRoom(
        [](MutableBytes out) { return encodeReadPropertyMultipleAckApdu(out, 5, kMixedAck); },
        hex(std::string("30 05 0e ") + kMixedAckWire));
    // No result at all: the Complex-ACK header alone.
    test::expectEncodesOnlyWithRoom(
        [](MutableBytes out) { return encodeReadPropertyMultipleAckApdu(out, 5, ReadPropertyMultipleAck{}); },
        hex("30 05 0e"));
}

TEST(ReadPropertyMultipleAck, RefusesResultsItCannotTakeApart) {
    // The last three put a tag where another is due: 1f in place of 4e or 5e, 5f in place of the
    // error code, and 1f in place of 5f.
    const test::RefusedCase cases[] = {
        {"constructed value", "0c 00 ed c7 bd 1e 29 55 4e 0e 91 01 0f 4f 1f", DecodeError::Unsupported},
        {"neither value nor error", "0c 00 ed c7 bd 1e 29 55 1f", DecodeError::UnexpectedTag},
        {"error of one enumeration", "0c 00 ed c7 bd 1e 29 55 5e 91 02 5f 1f", DecodeError::UnexpectedTag},
        {"error never closed", "0c 00 ed c7 bd 1e 29 55 5e 91 02 91 20 1f", DecodeError::UnexpectedTag},
    };
    test::expectRefused(decodeReadPropertyMultipleAck, cases);
}

}  // namespace
}  // namespace bacnet
