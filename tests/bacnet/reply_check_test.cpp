/*
 * Checks which value types are accepted as the answer to a read, and how a present value turns
 * into 32 bits. The first two tests go through a helper that builds an ACK datagram for an
 * outstanding read, decodes it and hands the result to checkReply, so the codec takes part as
 * well. The ACK repeats the read's own invoke ID and request, which leaves the object type, the
 * property and the value as the only things that vary. The last test calls presentValueBits
 * directly, without a datagram.
 */
#include "standin/bacnet/client/reply_check.h"

#include <limits>

#include <gtest/gtest.h>

#include "standin/bacnet/codec/datagram.h"
#include "standin/bacnet/codec/property_identifier.h"
#include "tests/bacnet/answers.h"

namespace standin {
namespace {

using bacnet::ApplicationTag;

// What checkReply makes of an ACK carrying `value` for `property` of
// `objectType`.
std::optional<ReadOutcome> outcomeOfAck(BACnetObjectType objectType, const bacnet::ApplicationValue& value,
                                        BACNET_PROPERTY_ID property = PROP_PRESENT_VALUE) {
    const OutstandingRead read{9, {{objectType, 3000244}, property, std::nullopt}};
    const auto datagram = bacnet::test::ackDatagram(read.invokeId, read.request, value);
    const auto decoded = bacnet::decodeDatagram(bacnet::test::view(datagram));
    // An ASSERT macro returns void and would not compile in a function with a result. The failure
    // is recorded here instead, and the nullopt returned below equals no expected outcome, so the
    // caller's check fails too and prints its own row.
    EXPECT_TRUE(decoded);
    if (!decoded) {
        return std::nullopt;
    }
    return checkReply(read, decoded.value());
}

// Nothing is converted between types: Unsigned 1 is refused for a binary input although Enumerated
// 1 passes, and Double 21.5 is refused for an analog input although Real 21.5 passes.
TEST(ReplyCheck, OnlyABinaryInputsEnumeratedAndAnAnalogInputsRealAreValues) {
    struct Case {
        const char* name;
        BACnetObjectType objectType;
        bacnet::ApplicationValue value;
        // Either the accepted value itself, or WrongValueType with the tag that arrived, not the
        // tag that was wanted.
        ReadOutcome outcome;
    };
    const Case cases[] = {
        {"binary input enumerated", OBJECT_BINARY_INPUT, bacnet::Enumerated{1}, bacnet::Enumerated{1}},
        {"binary input real", OBJECT_BINARY_INPUT, bacnet::Real{1.0f}, WrongValueType{ApplicationTag::Real}},
        {"binary input unsigned", OBJECT_BINARY_INPUT, bacnet::Unsigned{1},
         WrongValueType{ApplicationTag::UnsignedInteger}},
        {"binary input boolean", OBJECT_BINARY_INPUT, bacnet::Boolean{true},
         WrongValueType{ApplicationTag::Boolean}},
        {"binary input signed", OBJECT_BINARY_INPUT, bacnet::Signed{1},
         WrongValueType{ApplicationTag::SignedInteger}},
        {"binary input double", OBJECT_BINARY_INPUT, bacnet::Double{1.0},
         WrongValueType{ApplicationTag::Double}},
        {"binary input null", OBJECT_BINARY_INPUT, bacnet::Null{}, WrongValueType{ApplicationTag::Null}},
        {"binary input string", OBJECT_BINARY_INPUT, bacnet::CharacterString{"active"},
         WrongValueType{ApplicationTag::CharacterString}},
        {"binary input object id", OBJECT_BINARY_INPUT, bacnet::ObjectId{OBJECT_DEVICE, 1},
         WrongValueType{ApplicationTag::ObjectIdentifier}},
        {"analog input real", OBJECT_ANALOG_INPUT, bacnet::Real{21.5f}, bacnet::Real{21.5f}},
        {"analog input enumerated", OBJECT_ANALOG_INPUT, bacnet::Enumerated{23},
         WrongValueType{ApplicationTag::Enumerated}},
        {"analog input unsigned", OBJECT_ANALOG_INPUT, bacnet::Unsigned{21},
         WrongValueType{ApplicationTag::UnsignedInteger}},
        {"analog input boolean", OBJECT_ANALOG_INPUT, bacnet::Boolean{false},
         WrongValueType{ApplicationTag::Boolean}},
        {"analog input signed", OBJECT_ANALOG_INPUT, bacnet::Signed{-21},
         WrongValueType{ApplicationTag::SignedInteger}},
        {"analog input double", OBJECT_ANALOG_INPUT, bacnet::Double{21.5},
         WrongValueType{ApplicationTag::Double}},
        {"analog input null", OBJECT_ANALOG_INPUT, bacnet::Null{}, WrongValueType{ApplicationTag::Null}},
        {"analog input string", OBJECT_ANALOG_INPUT, bacnet::CharacterString{"21.5"},
         WrongValueType{ApplicationTag::CharacterString}},
        // The host reads present values of inputs only; another object's is
        // no value the client knows the type of.
        {"analog value real", OBJECT_ANALOG_VALUE, bacnet::Real{21.5f}, WrongValueType{ApplicationTag::Real}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcomeOfAck(c.objectType, c.value), c.outcome) << c.name;
    }
}

TEST(ReplyCheck, AnAnalogInputsUnitsAreAnEnumerated) {
    // The accepted type depends on object type and property together. For its present value an
    // analog input must give a Real, and Enumerated 23 was refused above; for its units Enumerated
    // 62 is the value.
    const auto units = bacnet::property::kUnits;
    EXPECT_EQ(outcomeOfAck(OBJECT_ANALOG_INPUT, bacnet::Enumerated{62}, units),
              ReadOutcome{bacnet::Enumerated{62}});
    EXPECT_EQ(outcomeOfAck(OBJECT_ANALOG_INPUT, bacnet::Unsigned{62}, units),
              ReadOutcome{WrongValueType{ApplicationTag::UnsignedInteger}});
    // A binary input has no units.
    EXPECT_EQ(outcomeOfAck(OBJECT_BINARY_INPUT, bacnet::Enumerated{62}, units),
              ReadOutcome{WrongValueType{ApplicationTag::Enumerated}});
}

// A Real is not rounded to a number. 1.0f has sign 0, biased exponent 127 and fraction 0, which
// gives 0x3F800000. The bits alone do not tell the types apart, since Enumerated 0x3F800000 would
// give the same ones, so whoever reads them has to know which object they came from.
TEST(PresentValueBits, EnumeratedAsItIsRealAsItsBitPattern) {
    struct Case {
        const char* name;
        bacnet::ApplicationValue value;
        // Nullopt has to stay distinct from 0, because 0 is the proper result for Enumerated 0.
        std::optional<std::uint32_t> bits;
    };
    const Case cases[] = {
        {"enumerated inactive", bacnet::Enumerated{0}, 0u},
        {"enumerated active", bacnet::Enumerated{1}, 1u},
        {"enumerated max", bacnet::Enumerated{0xFFFFFFFF}, 0xFFFFFFFFu},
        {"real 1.0", bacnet::Real{1.0f}, 0x3F800000u},
        {"real +inf", bacnet::Real{std::numeric_limits<float>::infinity()}, 0x7F800000u},
        {"unsigned", bacnet::Unsigned{1}, std::nullopt},
        {"boolean", bacnet::Boolean{true}, std::nullopt},
        {"string", bacnet::CharacterString{"1"}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(presentValueBits(c.value), c.bits) << c.name;
    }
}

}  // namespace
}  // namespace standin
