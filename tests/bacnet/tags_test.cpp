/*
 * Tests the encoding of tagged values octet by octet. Two tables pair values with their hex
 * octets, one for application tags and one for context tags; each row is encoded, compared,
 * decoded back and then tried with its prefixes, which must fail. The same typed functions serve
 * both classes, with contextTag choosing the second. The remaining tests cover the forms of the
 * length, refusals and their reasons, tags that do not match, and the limits of object
 * identifiers.
 */
#include "standin/bacnet/codec/tags.h"

#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "standin/bacnet/codec/application_value.h"
#include "tests/bacnet/codec_test_support.h"

namespace bacnet {
namespace {

using test::Bytes;
using test::hex;
using test::view;

// A value and its whole encoding. The first octet has the tag number in its high four bits, 0x08
// set for a context tag, and the length in its low three bits: 22 01 00 is tag 2 with two octets
// of contents, 256.
struct ValueCase {
    const char* name;
    ApplicationValue value;
    const char* wire;
};

const float kInf = std::numeric_limits<float>::infinity();

// Integers take the fewest octets that keep the value and, if signed, the sign: 128 is 00 80,
// because 80 alone would be -128. An application boolean has no contents; its value sits in the
// length bits. Strings start with a character set octet, bit strings with their count of unused
// bits: four flags leave 4, and the second flag alone gives 40. An object identifier packs the
// type above a 22-bit instance, so 3 << 22 | 3000253 is 00 ed c7 bd.
const ValueCase kApplicationValues[] = {
    {"null", Null{}, "00"},
    {"boolean false", Boolean{false}, "10"},
    {"boolean true", Boolean{true}, "11"},
    {"unsigned 0", Unsigned{0}, "21 00"},
    {"unsigned 255", Unsigned{255}, "21 ff"},
    {"unsigned 256", Unsigned{256}, "22 01 00"},
    {"unsigned 65536", Unsigned{65536}, "23 01 00 00"},
    {"unsigned max", Unsigned{0xFFFFFFFF}, "24 ff ff ff ff"},
    {"signed -1", Signed{-1}, "31 ff"},
    {"signed 127", Signed{127}, "31 7f"},
    {"signed 128", Signed{128}, "32 00 80"},
    {"signed -129", Signed{-129}, "32 ff 7f"},
    {"signed min", Signed{std::numeric_limits<std::int32_t>::min()}, "34 80 00 00 00"},
    {"real 23.5", Real{23.5f}, "44 41 bc 00 00"},
    {"real nan", Real{std::numeric_limits<float>::quiet_NaN()}, "44 7f c0 00 00"},
    {"real +inf", Real{kInf}, "44 7f 80 00 00"},
    {"real -inf", Real{-kInf}, "44 ff 80 00 00"},
    {"double 23.5", Double{23.5}, "55 08 40 37 80 00 00 00 00 00"},
    {"empty string", CharacterString{""}, "71 00"},
    {"string abc", CharacterString{"abc"}, "74 00 61 62 63"},
    {"string hello", CharacterString{"hello"}, "75 06 00 68 65 6c 6c 6f"},
    {"utf-8 string",
     CharacterString{"\xC2\xB0"
                     "C"},
     "74 00 c2 b0 43"},
    {"enumerated 1", Enumerated{1}, "91 01"},
    {"object id", ObjectId{OBJECT_BINARY_INPUT, 3000253}, "c4 00 ed c7 bd"},
    {"empty bit string", BitString{{}}, "81 00"},
    {"status flags, fault", BitString{{false, true, false, false}}, "82 04 40"},
    {"nine bits, first and last", BitString{{true, false, false, false, false, false, false, false, true}},
     "83 07 80 80"},
};

TEST(ApplicationValue, EncodesToTheStandardOctetsAndDecodesBack) {
    for (const auto& c : kApplicationValues) {
        SCOPED_TRACE(c.name);
        const Bytes wire = hex(c.wire);
        test::expectEncodesOnlyWithRoom(
            [&](MutableBytes out) { return encodeApplicationValue(out, c.value); }, wire);
        const auto decoded = decodeApplicationValue(view(wire));
        ASSERT_TRUE(decoded) << describe(decoded.error());
        // The NaN row needs an equality on Real other than the plain float one, under which a NaN
        // never equals itself.
        EXPECT_TRUE(decoded.value() == c.value);
        // The length counts header and contents together, as a reader needs it to step to whatever
        // follows the value.
        EXPECT_EQ(decoded.length(), wire.size());
        test::expectEveryPrefixFails(decodeApplicationValue, wire);
    }
}

// 7f a0 00 01 has the quiet bit clear. Float conversions may set that bit and give 7f e0 00 01, so
// the bits have to be carried over unchanged. Octets are compared because float equality cannot
// tell one NaN from another.
TEST(ApplicationValue, RealKeepsTheBitsOfAnyNan) {
    const Bytes signallingNan = hex("44 7f a0 00 01");
    const auto decoded = decodeApplicationValue(view(signallingNan));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(test::encoded([&](MutableBytes out) { return encodeApplicationValue(out, decoded.value()); }),
              signallingNan);
}

// The rows call functions of different value types, so each brings its own pair. Reducing the
// decoder to a bool lets one loop, and the prefix check, treat them alike.
struct ContextCase {
    const char* name;
    test::Encoder encode;
    const char* wire;
    std::function<bool(ConstBytes)> decodesBack;
};

// In 29 01 the 2 is the tag number and the 9 is the context bit plus length 1. Unlike an
// application boolean, a context boolean has a contents octet. Tag numbers from 15 up put f in the
// high bits and follow in an octet of their own, so 20 opens as fe 14. Low bits of 6 and 7 mark
// opening and closing tags, which have no contents.
const ContextCase kContextTagged[] = {
    {"unsigned [2]", [](MutableBytes out) { return encodeUnsigned(out, 1, contextTag(2)); }, "29 01",
     [](ConstBytes in) {
         // The result is tested before its value is read, since the prefix check also runs this on
         // input that fails to decode.
         auto d = decodeUnsigned(in, contextTag(2));
         return d && d.value() == 1;
     }},
    {"enumerated [1]", [](MutableBytes out) { return encodeEnumerated(out, 85, contextTag(1)); }, "19 55",
     [](ConstBytes in) {
         auto d = decodeEnumerated(in, contextTag(1));
         return d && d.value() == 85;
     }},
    {"object id [0]",
     [](MutableBytes out) {
         return encodeObjectId(out, ObjectId{OBJECT_BINARY_INPUT, 3000253}, contextTag(0));
     },
     "0c 00 ed c7 bd",
     [](ConstBytes in) {
         auto d = decodeObjectId(in, contextTag(0));
         return d && d.value() == ObjectId{OBJECT_BINARY_INPUT, 3000253};
     }},
    {"boolean [0]", [](MutableBytes out) { return encodeBoolean(out, true, contextTag(0)); }, "09 01",
     [](ConstBytes in) {
         auto d = decodeBoolean(in, contextTag(0));
         // Two different truths: d says that decoding worked, d.value() is the boolean that was
         // read.
         return d && d.value();
     }},
    {"real [4]", [](MutableBytes out) { return encodeReal(out, 1.0f, contextTag(4)); }, "4c 3f 80 00 00",
     [](ConstBytes in) {
         auto d = decodeReal(in, contextTag(4));
         return d && d.value() == 1.0f;
     }},
    {"extended tag number 15", [](MutableBytes out) { return encodeUnsigned(out, 1, contextTag(15)); },
     "f9 0f 01",
     [](ConstBytes in) {
         auto d = decodeUnsigned(in, contextTag(15));
         return d && d.value() == 1;
     }},
    {"extended tag number 254", [](MutableBytes out) { return encodeUnsigned(out, 7, contextTag(254)); },
     "f9 fe 07",
     [](ConstBytes in) {
         auto d = decodeUnsigned(in, contextTag(254));
         return d && d.value() == 7;
     }},
    {"opening [3]", [](MutableBytes out) { return encodeOpeningTag(out, 3); }, "3e",
     [](ConstBytes in) { return static_cast<bool>(decodeOpeningTag(in, 3)); }},
    {"closing [3]", [](MutableBytes out) { return encodeClosingTag(out, 3); }, "3f",
     [](ConstBytes in) { return static_cast<bool>(decodeClosingTag(in, 3)); }},
    {"opening [20]", [](MutableBytes out) { return encodeOpeningTag(out, 20); }, "fe 14",
     [](ConstBytes in) { return static_cast<bool>(decodeOpeningTag(in, 20)); }},
};

TEST(ContextTag, EncodesToTheStandardOctetsAndDecodesBack) {
    for (const auto& c : kContextTagged) {
        SCOPED_TRACE(c.name);
        const Bytes wire = hex(c.wire);
        test::expectEncodesOnlyWithRoom(c.encode, wire);
        EXPECT_TRUE(c.decodesBack(view(wire)));
        test::expectEveryPrefixFails(c.decodesBack, wire);
    }
}

// Low bits of 5 mean that the length follows. One octet holds it up to 253; fe announces two more
// octets and ff four, so 254 becomes fe 00 fe and 65536 becomes ff 00 01 00 00.
TEST(Tag, LengthsAboveFourTakeExtendedLengthOctets) {
    struct Case {
        std::size_t contentLength;
        const char* header;
    };
    const Case cases[] = {
        {4, "74"},
        {5, "75 05"},
        {253, "75 fd"},
        {254, "75 fe 00 fe"},
        {65535, "75 fe ff ff"},
        {65536, "75 ff 00 01 00 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentLength);
        const std::string text(c.contentLength - 1, 'x');  // one octet is the character set
        const Bytes wire = test::encoded([&](MutableBytes out) { return encodeCharacterString(out, text); });
        const Bytes header = hex(c.header);
        // Stops the test if the encoding is too short, as the range on the next line would then
        // run past its end.
        ASSERT_EQ(wire.size(), header.size() + c.contentLength);
        EXPECT_EQ(Bytes(wire.begin(), wire.begin() + static_cast<std::ptrdiff_t>(header.size())), header);
        const auto decoded = decodeCharacterString(view(wire));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded.value(), text);
    }
}

TEST(Tag, BadOctetsAreRefusedWithTheirReason) {
    // The huge lengths probe the bounds check. Added in 32 bits, 6 header octets and 0xffffffff
    // wrap to 5, which would seem to fit the 8 octets given. Malformed marks contents that do not
    // suit their type, such as 8 unused bits where 7 is the most an octet can leave, while
    // Unsupported marks types and character sets that are recognised but not decoded.
    const test::RefusedCase cases[] = {
        {"nothing", "", DecodeError::Truncated},
        {"application tag with opening form", "26", DecodeError::InvalidTag},
        {"reserved extended tag number", "f9 ff 01", DecodeError::InvalidTag},
        {"application boolean of value 2", "12", DecodeError::InvalidTag},
        {"contents longer than the data", "24 01 02", DecodeError::Truncated},
        {"huge four-octet length", "75 ff ff ff ff ff 00 41", DecodeError::Truncated},
        {"huge two-octet length", "75 fe ff ff 00 41", DecodeError::Truncated},
        {"unsigned without contents", "20", DecodeError::Malformed},
        {"unsigned of five octets", "25 05 01 02 03 04 05", DecodeError::OutOfRange},
        {"real of three octets", "43 01 02 03", DecodeError::Malformed},
        {"double of four octets", "54 01 02 03 04", DecodeError::Malformed},
        {"object id of two octets", "c2 01 02", DecodeError::Malformed},
        {"string without character set", "70", DecodeError::Malformed},
        {"string in UCS-2", "73 04 00 41", DecodeError::Unsupported},
        {"null with contents", "01 00", DecodeError::Malformed},
        {"octet string", "62 01 02", DecodeError::Unsupported},
        {"bit string without its unused-bits octet", "80", DecodeError::Malformed},
        {"bit string leaving eight bits unused", "82 08 00", DecodeError::Malformed},
        {"bit string with unused bits and no octet", "81 03", DecodeError::Malformed},
        {"date", "a4 7c 01 01 ff", DecodeError::Unsupported},
        {"context tag where a value belongs", "09 01", DecodeError::UnexpectedTag},
        {"opening tag where a value belongs", "3e", DecodeError::UnexpectedTag},
    };
    test::expectRefused(decodeApplicationValue, cases);
}

TEST(Tag, TypedDecodersRefuseOtherTags) {
    const Bytes enumerated = hex("91 01");
    EXPECT_EQ(decodeUnsigned(view(enumerated)).error(), DecodeError::UnexpectedTag);
    // The number 9 matches but the class does not: 91 is an application tag.
    EXPECT_EQ(decodeEnumerated(view(enumerated), contextTag(9)).error(), DecodeError::UnexpectedTag);
    const Bytes objectInTag1 = hex("1c 00 ed c7 bd");
    EXPECT_EQ(decodeObjectId(view(objectInTag1), contextTag(0)).error(), DecodeError::UnexpectedTag);
    const Bytes opening = hex("3e");
    // Here the number 3 matches and only the form differs; on the next line the form matches and
    // the number does not.
    EXPECT_EQ(decodeClosingTag(view(opening), 3).error(), DecodeError::UnexpectedTag);
    EXPECT_EQ(decodeOpeningTag(view(opening), 2).error(), DecodeError::UnexpectedTag);
}

TEST(Tag, ObjectIdentifiersOutOfRangeAreNotEncoded) {
    // Larger than the five octets needed, so a result of 0 means the identifier was refused and
    // not that room ran out.
    std::uint8_t buffer[8];
    EXPECT_EQ(
        encodeObjectId(MutableBytes{buffer, sizeof buffer}, ObjectId{OBJECT_DEVICE, kMaxObjectInstance + 1}),
        0u);
    EXPECT_EQ(encodeObjectId(MutableBytes{buffer, sizeof buffer},
                             ObjectId{static_cast<BACnetObjectType>(kMaxObjectType + 1), 0}),
              0u);
    // Both limits are inclusive: the largest type with the largest instance still fits, as one tag
    // octet and four of contents.
    EXPECT_EQ(encodeObjectId(MutableBytes{buffer, sizeof buffer},
                             ObjectId{static_cast<BACnetObjectType>(kMaxObjectType), kMaxObjectInstance}),
              5u);
}

}  // namespace
}  // namespace bacnet
