/*
 * Checks ReadProperty: the request, the ACK that carries one value, and the list form of the ACK,
 * which takes zero or more values between the same brackets. Tables pair a decoded structure with
 * its service data, and each pair is encoded, decoded and, for the ACKs, cut at each shorter
 * length. The single-value decoder refuses what only the list form can hold, so a caller has to
 * choose the decoder that suits the property. `answers` then ties an ACK to the request it belongs
 * to.
 */
#include "standin/bacnet/codec/read_property.h"

#include <limits>

#include <gtest/gtest.h>

#include "standin/bacnet/codec/property_identifier.h"
#include "tests/bacnet/codec_test_support.h"

namespace bacnet {
namespace {

using test::Bytes;
using test::hex;
using test::view;

// The identifiers appear on the wire as 00 ed c7 bd (type 3) and 00 2d c7 b4 (type 0, so the
// instance alone).
const ObjectId kFirstBinaryInput{OBJECT_BINARY_INPUT, 3000253};
const ObjectId kFirstAnalogInput{OBJECT_ANALOG_INPUT, 3000244};

TEST(ReadPropertyRequest, PresentValueOfABinaryInputHasNoArrayIndex) {
    const ReadPropertyRequest request{kFirstBinaryInput, PROP_PRESENT_VALUE, std::nullopt};
    // Context tag 0 with four octets is 0c, context tag 1 with one octet is 19; 0x55 is property
    // 85. The absent index leaves no trace, so the data simply ends here.
    const Bytes service = hex("0c 00 ed c7 bd 19 55");
    test::expectEncodesOnlyWithRoom([&](MutableBytes out) { return encodeReadPropertyRequest(out, request); },
                                    service);
    const auto decoded = decodeReadPropertyRequest(view(service));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.value(), request);
    test::expectEveryPrefixFails(decodeReadPropertyRequest, service);

    // Confirmed request, invoke ID 1, answers up to 1476 octets, no segments.
    test::expectEncodesOnlyWithRoom(
        [&](MutableBytes out) { return encodeReadPropertyRequestApdu(out, 1, request); },
        hex("00 05 01 0c 0c 00 ed c7 bd 19 55"));
}

TEST(ReadPropertyRequest, ArrayIndexIsContextTagTwo) {
    // 300 is 0x012C and needs two octets, so its tag is 2a; an index below 256 would have 29.
    const ReadPropertyRequest request{ObjectId{OBJECT_DEVICE, 1234}, PROP_OBJECT_NAME, 300};
    const Bytes service = hex("0c 02 00 04 d2 19 4d 2a 01 2c");
    test::expectEncodesOnlyWithRoom([&](MutableBytes out) { return encodeReadPropertyRequest(out, request); },
                                    service);
    const auto decoded = decodeReadPropertyRequest(view(service));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.value(), request);
}

TEST(ReadPropertyRequest, RefusesFieldsOutOfOrderOrOutOfRange) {
    // 1b announces three octets, and 40 00 00 is one past the largest 22-bit value. 28 is context
    // tag 2 with length 0, which holds no number at all.
    const test::RefusedCase cases[] = {
        {"fields swapped", "19 55 0c 00 ed c7 bd", DecodeError::UnexpectedTag},
        {"object identifier application-tagged", "c4 00 ed c7 bd 19 55", DecodeError::UnexpectedTag},
        {"property identifier beyond 22 bits", "0c 00 ed c7 bd 1b 40 00 00", DecodeError::OutOfRange},
        {"bytes after the request", "0c 00 ed c7 bd 19 55 00", DecodeError::Malformed},
        {"array index of no length", "0c 00 ed c7 bd 19 55 28", DecodeError::Malformed},
    };
    test::expectRefused(decodeReadPropertyRequest, cases);
    std::uint8_t buffer[32];
    // The buffer is large enough for a valid request, so a result of 0 shows that the range check
    // refused it. The cast is needed because the number has no enumerator.
    const ReadPropertyRequest tooLarge{
        kFirstBinaryInput, static_cast<BACNET_PROPERTY_ID>(kMaxPropertyIdentifier + 1), std::nullopt};
    EXPECT_EQ(encodeReadPropertyRequest(MutableBytes{buffer, sizeof buffer}, tooLarge), 0u);
}

// `service` is the service data alone, without the three-octet APDU header.
struct AckCase {
    const char* name;
    ReadPropertyAck ack;
    const char* service;
};

// Tags 3e and 3f bracket the value, and the application tag inside gives its type: 44 is a Real of
// four octets, with 23.5 as 41 bc 00 00. Enumerations take as few octets as they need, 3e for 62
// but ba c0 for 47808. The string has length 4 for three letters, as the first octet, 00, names
// the character set. The first entry is also used by index in a later test, so it has to stay
// first.
const AckCase kAcks[] = {
    {"binary input active",
     {kFirstBinaryInput, PROP_PRESENT_VALUE, std::nullopt, Enumerated{1}},
     "0c 00 ed c7 bd 19 55 3e 91 01 3f"},
    {"analog input 23.5",
     {kFirstAnalogInput, PROP_PRESENT_VALUE, std::nullopt, Real{23.5f}},
     "0c 00 2d c7 b4 19 55 3e 44 41 bc 00 00 3f"},
    {"analog input NaN",
     {kFirstAnalogInput, PROP_PRESENT_VALUE, std::nullopt, Real{std::numeric_limits<float>::quiet_NaN()}},
     "0c 00 2d c7 b4 19 55 3e 44 7f c0 00 00 3f"},
    {"analog input -inf",
     {kFirstAnalogInput, PROP_PRESENT_VALUE, std::nullopt, Real{-std::numeric_limits<float>::infinity()}},
     "0c 00 2d c7 b4 19 55 3e 44 ff 80 00 00 3f"},
    {"analog input units degrees-celsius",
     {kFirstAnalogInput, property::kUnits, std::nullopt, Enumerated{62}},
     "0c 00 2d c7 b4 19 75 3e 91 3e 3f"},
    {"analog input units standard-cubic-feet-per-day, two octets",
     {kFirstAnalogInput, property::kUnits, std::nullopt, Enumerated{47808}},
     "0c 00 2d c7 b4 19 75 3e 92 ba c0 3f"},
    {"device name",
     {ObjectId{OBJECT_DEVICE, 1234}, PROP_OBJECT_NAME, std::nullopt, CharacterString{"sim"}},
     "0c 02 00 04 d2 19 4d 3e 74 00 73 69 6d 3f"},
    {"array element",
     {ObjectId{OBJECT_DEVICE, 1234}, PROP_OBJECT_IDENTIFIER, 1, ObjectId{OBJECT_DEVICE, 1234}},
     "0c 02 00 04 d2 19 4b 29 01 3e c4 02 00 04 d2 3f"},
};

TEST(ReadPropertyAck, EncodesEachValueKindAndDecodesBack) {
    for (const auto& c : kAcks) {
        SCOPED_TRACE(c.name);
        const Bytes service = hex(c.service);
        test::expectEncodesOnlyWithRoom([&](MutableBytes out) { return encodeReadPropertyAck(out, c.ack); },
                                        service);
        const auto decoded = decodeReadPropertyAck(view(service));
        ASSERT_TRUE(decoded) << describe(decoded.error());
        EXPECT_EQ(decoded.value().object, c.ack.object);
        EXPECT_EQ(decoded.value().property, c.ack.property);
        EXPECT_EQ(decoded.value().arrayIndex, c.ack.arrayIndex);
        // For the NaN case this holds only if two NaN values compare equal, which a plain float
        // comparison would deny. The equality of Real must keep that property.
        EXPECT_TRUE(decoded.value().value == c.ack.value);
        // Cutting even one octet removes the closing tag 3f, so no shorter form is complete.
        test::expectEveryPrefixFails(decodeReadPropertyAck, service);
    }
}

TEST(ReadPropertyAck, WholeApduStartsWithTheComplexAckHeader) {
    // Service data of the first table entry behind 30 (Complex-ACK), invoke ID 01 and service 0c.
    test::expectEncodesOnlyWithRoom(
        [](MutableBytes out) { return encodeReadPropertyAckApdu(out, 1, kAcks[0].ack); },
        hex("30 01 0c 0c 00 ed c7 bd 19 55 3e 91 01 3f"));
}

TEST(ReadPropertyAck, RefusesValuesItCannotTakeApart) {
    // The two-value and empty cases are well formed, but do not fit a structure with exactly one
    // value. In the last case 75 ff ff ff ff ff announces 4294967295 octets; a bounds check that
    // added this to the position could wrap around where size_t has 32 bits, and so accept it.
    const test::RefusedCase cases[] = {
        {"two values (a list)", "0c 00 ed c7 bd 19 55 3e 91 01 91 00 3f", DecodeError::Unsupported},
        {"constructed value", "0c 00 ed c7 bd 19 55 3e 0e 91 01 0f 3f", DecodeError::Unsupported},
        {"empty value", "0c 00 ed c7 bd 19 55 3e 3f", DecodeError::Unsupported},
        {"date value", "0c 00 ed c7 bd 19 55 3e a4 7c 01 01 ff 3f", DecodeError::Unsupported},
        {"no opening tag", "0c 00 ed c7 bd 19 55 91 01", DecodeError::UnexpectedTag},
        {"closing tag of another number", "0c 00 ed c7 bd 19 55 3e 91 01 4f", DecodeError::UnexpectedTag},
        {"bytes after the closing tag", "0c 00 ed c7 bd 19 55 3e 91 01 3f 00", DecodeError::Malformed},
        {"value length past the end", "0c 00 ed c7 bd 19 55 3e 75 ff ff ff ff ff 3f", DecodeError::Truncated},
    };
    test::expectRefused(decodeReadPropertyAck, cases);
}

// Each refused request differs in one point: instance, object type, property, then index. An
// absent index is no wildcard, so an ACK for the whole property does not answer a request for
// element 1.
TEST(ReadPropertyAck, AnswersOnlyTheRequestWithItsObjectPropertyAndIndex) {
    const ReadPropertyAck ack{kFirstBinaryInput, PROP_PRESENT_VALUE, std::nullopt, Enumerated{0}};
    EXPECT_TRUE(answers(ack, ReadPropertyRequest{kFirstBinaryInput, PROP_PRESENT_VALUE, std::nullopt}));
    EXPECT_FALSE(answers(
        ack, ReadPropertyRequest{ObjectId{OBJECT_BINARY_INPUT, 3000254}, PROP_PRESENT_VALUE, std::nullopt}));
    EXPECT_FALSE(answers(
        ack, ReadPropertyRequest{ObjectId{OBJECT_ANALOG_INPUT, 3000253}, PROP_PRESENT_VALUE, std::nullopt}));
    EXPECT_FALSE(answers(ack, ReadPropertyRequest{kFirstBinaryInput, PROP_OBJECT_NAME, std::nullopt}));
    EXPECT_FALSE(answers(ack, ReadPropertyRequest{kFirstBinaryInput, PROP_PRESENT_VALUE, 1}));
}

// Here the object, property and index form one `reference`, and `value` is a sequence that may be
// empty.
struct ListAckCase {
    const char* name;
    ReadPropertyListAck ack;
    const char* service;
};

const ObjectId kDevice1234{OBJECT_DEVICE, 1234};

// Elements follow one another inside 3e and 3f with no count. The array's length is itself a
// single Unsigned, 21 18 for 24, read with index 0. An empty list is 3e directly followed by 3f.
// The status flags fill their octet from the highest bit: false, false, false, true gives 0001,
// and four unused bits make it 10.
const ListAckCase kListAcks[] = {
    {"one value",
     {{kFirstBinaryInput, PROP_PRESENT_VALUE, std::nullopt}, {Enumerated{1}}},
     "0c 00 ed c7 bd 19 55 3e 91 01 3f"},
    {"a whole array",
     {{kDevice1234, static_cast<BACNET_PROPERTY_ID>(76), std::nullopt}, {kDevice1234, kFirstBinaryInput}},
     "0c 02 00 04 d2 19 4c 3e c4 02 00 04 d2 c4 00 ed c7 bd 3f"},
    {"an array's length",
     {{kDevice1234, static_cast<BACNET_PROPERTY_ID>(76), 0}, {Unsigned{24}}},
     "0c 02 00 04 d2 19 4c 29 00 3e 21 18 3f"},
    {"an empty list",
     {{kDevice1234, static_cast<BACNET_PROPERTY_ID>(30), std::nullopt}, {}},
     "0c 02 00 04 d2 19 1e 3e 3f"},
    {"status flags",
     {{kFirstAnalogInput, static_cast<BACNET_PROPERTY_ID>(111), std::nullopt},
      {BitString{{false, false, false, true}}}},
     "0c 00 2d c7 b4 19 6f 3e 82 04 10 3f"},
};

TEST(ReadPropertyListAck, EncodesArraysListsAndSingleValuesAndDecodesBack) {
    for (const auto& c : kListAcks) {
        SCOPED_TRACE(c.name);
        const Bytes service = hex(c.service);
        test::expectEncodesOnlyWithRoom(
            [&](MutableBytes out) { return encodeReadPropertyListAck(out, c.ack); }, service);
        const auto decoded = decodeReadPropertyListAck(view(service));
        ASSERT_TRUE(decoded) << describe(decoded.error());
        EXPECT_EQ(decoded.value().reference, c.ack.reference);
        EXPECT_EQ(decoded.value().value, c.ack.value);
        // Applies to the empty list too: without its 3f the data is cut, not empty.
        test::expectEveryPrefixFails(decodeReadPropertyListAck, service);
    }
    // The same octets as the single-value ACK of the first table, apart from invoke ID 9: the two
    // forms do not differ on the wire.
    test::expectEncodesOnlyWithRoom(
        [](MutableBytes out) { return encodeReadPropertyListAckApdu(out, 9, kListAcks[0].ack); },
        hex("30 09 0c 0c 00 ed c7 bd 19 55 3e 91 01 3f"));
}

TEST(ReadPropertyListAck, RefusesConstructedElementsAndStrayTags) {
    // Several elements are welcome here, but each must be a primitive with an application tag; 09
    // 01 has a context tag and 0e opens a constructed one. The bracket must still close with 3f
    // and end the data.
    const test::RefusedCase cases[] = {
        {"constructed element", "0c 00 ed c7 bd 19 55 3e 0e 91 01 0f 3f", DecodeError::Unsupported},
        {"context-tagged element", "0c 00 ed c7 bd 19 55 3e 09 01 3f", DecodeError::Unsupported},
        {"closing tag of another number", "0c 00 ed c7 bd 19 55 3e 91 01 4f", DecodeError::UnexpectedTag},
        {"bytes after the closing tag", "0c 00 ed c7 bd 19 55 3e 3f 00", DecodeError::Malformed},
    };
    test::expectRefused(decodeReadPropertyListAck, cases);
}

}  // namespace
}  // namespace bacnet
