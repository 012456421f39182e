/*
 * Holds the WriteProperty request codec to fixed octets in both directions. A table pairs each
 * request with its hex text; one test encodes it, decodes it back and cuts it short at each
 * length, while another feeds the decoder broken variants of the first row. That row also serves
 * as the base for the APDU and the bad priority, so changing it means changing their expectations
 * too.
 */
#include "standin/bacnet/codec/write_property.h"

#include <gtest/gtest.h>

#include "standin/bacnet/codec/property_identifier.h"
#include "tests/bacnet/codec_test_support.h"

namespace bacnet {
namespace {

using test::Bytes;
using test::hex;
using test::view;

const ObjectId kBinaryInput{OBJECT_BINARY_INPUT, 3000253};
const ObjectId kAnalogInput{OBJECT_ANALOG_INPUT, 3000244};

struct WriteCase {
    const char* name;
    WritePropertyRequest request;
    const char* service;
    // Octets of the priority at the end: without them the request is whole.
    std::size_t priorityLength;
};

// The object identifier packs the type above a 22-bit instance: binary input 3 and instance
// 3000253 (2d c7 bd) give 00 ed c7 bd. The value stands between 3e and 3f; an array index, when
// present, precedes it under tag 29.
const WriteCase kWrites[] = {
    {"out-of-service true",
     {kBinaryInput, property::kOutOfService, std::nullopt, {Boolean{true}}, std::nullopt},
     "0c 00 ed c7 bd 19 51 3e 11 3f",
     0},
    {"present value 21.5 at priority 8",
     {kAnalogInput, PROP_PRESENT_VALUE, std::nullopt, {Real{21.5f}}, 8},
     "0c 00 2d c7 b4 19 55 3e 44 41 ac 00 00 3f 49 08",
     2},
    {"an array element",
     {kAnalogInput, static_cast<BACNET_PROPERTY_ID>(87), 16, {Null{}}, std::nullopt},
     "0c 00 2d c7 b4 19 57 29 10 3e 00 3f",
     0},
};

TEST(WritePropertyRequest, EncodesTheStandardOctetsAndDecodesBack) {
    for (const WriteCase& c : kWrites) {
        SCOPED_TRACE(c.name);
        const Bytes service = hex(c.service);
        test::expectEncodesOnlyWithRoom(
            [&](MutableBytes out) { return encodeWritePropertyRequest(out, c.request); }, service);
        const auto decoded = decodeWritePropertyRequest(view(service));
        ASSERT_TRUE(decoded) << describe(decoded.error());
        EXPECT_EQ(decoded.value(), c.request);
        // A cut just before the optional priority leaves a valid request, so that length is
        // skipped. The 16 octets of the second row fail below 14 and at 15, but not at 14.
        const std::size_t withoutPriority = service.size() - c.priorityLength;
        test::expectEveryPrefixFails(decodeWritePropertyRequest,
                                     Bytes(service.begin(), service.begin() + withoutPriority));
        test::expectEveryPrefixFails(decodeWritePropertyRequest, service, withoutPriority + 1);
    }
    // The header is 00 for a confirmed request, 05 for the accepted APDU size, 01 for the invoke
    // id passed in and 0f for the service.
    test::expectEncodesOnlyWithRoom(
        [](MutableBytes out) { return encodeWritePropertyRequestApdu(out, 1, kWrites[0].request); },
        hex("00 05 01 0f 0c 00 ed c7 bd 19 51 3e 11 3f"));
}

TEST(WritePropertyRequest, RefusesPrioritiesOutOfRangeAndStrayBytes) {
    // Priorities run from 1 to 16, so 0 and 17 (hex 11) lie just outside. A stray 00 is an
    // unexpected tag where a priority could stand, but malformed once the priority has been read.
    const test::RefusedCase cases[] = {
        {"priority 0", "0c 00 ed c7 bd 19 51 3e 11 3f 49 00", DecodeError::OutOfRange},
        {"priority 17", "0c 00 ed c7 bd 19 51 3e 11 3f 49 11", DecodeError::OutOfRange},
        {"no value", "0c 00 ed c7 bd 19 51", DecodeError::Truncated},
        {"value not bracketed", "0c 00 ed c7 bd 19 51 11", DecodeError::UnexpectedTag},
        {"a byte after the priority", "0c 00 ed c7 bd 19 51 3e 11 3f 49 08 00", DecodeError::Malformed},
        {"an application value after the value", "0c 00 ed c7 bd 19 51 3e 11 3f 00",
         DecodeError::UnexpectedTag},
    };
    test::expectRefused(decodeWritePropertyRequest, cases);
    // The copy keeps the shared table row intact; the encoder must yield no octets rather than a
    // request its own decoder refuses.
    WritePropertyRequest badPriority = kWrites[0].request;
    badPriority.priority = 0;
    EXPECT_EQ(test::encoded([&](MutableBytes out) { return encodeWritePropertyRequest(out, badPriority); }),
              Bytes{});
}

}  // namespace
}  // namespace bacnet
