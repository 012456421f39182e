/*
 * Pins the words used when protocol numbers and failed reads are shown as text. The first test
 * calls the nameOf overloads and engineeringUnitsName, where a number without a name comes out as
 * its decimal digits. The second calls describe, whose texts use the same words for error classes,
 * codes, reasons, tags and object types. A changed name can therefore break rows in both tests.
 */
#include "standin/bacnet/codec/standard_names.h"

#include <gtest/gtest.h>

#include "standin/bacnet/client/read_failure.h"

namespace bacnet {
namespace {

TEST(StandardNames, EachTableNamesTheStandardsValuesAndNumbersTheRest) {
    struct Case {
        // Kept as a std::string so that the comparison below is between texts; two const char
        // pointers would be compared by address.
        std::string name;
        const char* expected;
    };
    // The enum type picks the overload, so the casts decide which table is searched as well as
    // which number is looked up. Names do not end at a single limit: error code 33 gives digits
    // between named codes, and among the units 254 and 47808 have names while 255 and 47813
    // between them and 47815 do not.
    const Case cases[] = {
        {nameOf(ErrorClass::Device), "device"},
        {nameOf(ErrorClass::Communication), "communication"},
        {nameOf(static_cast<ErrorClass>(8)), "8"},
        {nameOf(static_cast<ErrorClass>(64)), "64"},
        {nameOf(ErrorCode::Other), "other"},
        {nameOf(ErrorCode::UnknownObject), "unknown-object"},
        {nameOf(ErrorCode::UnknownProperty), "unknown-property"},
        {nameOf(static_cast<ErrorCode>(33)), "33"},  // withdrawn
        {nameOf(ErrorCode::InvalidArrayIndex), "invalid-array-index"},
        {nameOf(static_cast<ErrorCode>(40)), "write-access-denied"},
        {nameOf(static_cast<ErrorCode>(136)), "abort-security-error"},
        {nameOf(static_cast<ErrorCode>(256)), "256"},
        {nameOf(RejectReason::Other), "other"},
        {nameOf(RejectReason::UnrecognizedService), "unrecognized-service"},
        {nameOf(static_cast<RejectReason>(10)), "10"},
        {nameOf(static_cast<RejectReason>(255)), "255"},
        {nameOf(AbortReason::SegmentationNotSupported), "segmentation-not-supported"},
        {nameOf(AbortReason::ApduTooLong), "apdu-too-long"},
        {nameOf(static_cast<AbortReason>(12)), "12"},
        {nameOf(ApplicationTag::Null), "null"},
        {nameOf(ApplicationTag::UnsignedInteger), "unsigned"},
        {nameOf(ApplicationTag::Real), "real"},
        {nameOf(ApplicationTag::CharacterString), "character-string"},
        {nameOf(ApplicationTag::ObjectIdentifier), "object-identifier"},
        {nameOf(static_cast<ApplicationTag>(13)), "13"},
        {nameOf(OBJECT_ANALOG_INPUT), "analog-input"},
        {nameOf(OBJECT_BINARY_INPUT), "binary-input"},
        {nameOf(OBJECT_DEVICE), "device"},
        {nameOf(static_cast<BACnetObjectType>(128)), "128"},
        {engineeringUnitsName(0), "square-meters"},
        {engineeringUnitsName(3), "amperes"},
        {engineeringUnitsName(5), "volts"},
        {engineeringUnitsName(29), "percent-relative-humidity"},
        {engineeringUnitsName(62), "degrees-celsius"},
        {engineeringUnitsName(95), "no-units"},
        {engineeringUnitsName(254), "million-standard-cubic-feet-per-minute"},
        {engineeringUnitsName(255), "255"},
        {engineeringUnitsName(47808), "standard-cubic-feet-per-day"},
        {engineeringUnitsName(47813), "47813"},
        {engineeringUnitsName(47815), "millirems-per-hour"},
        {engineeringUnitsName(65535), "65535"},
    };
    for (const auto& c : cases) {
        // No row label is needed, since a failure prints both texts.
        EXPECT_EQ(c.name, c.expected);
    }
}

TEST(ReadFailureText, EachCauseInTheStandardsWords) {
    using namespace standin;
    using namespace std::chrono_literals;
    struct Case {
        FailedRead failed;
        const char* text;
    };
    // Each text gives the cause first, then the object type's name and the instance. An error
    // joins class and code with a slash, and each falls back to digits by itself, so 99 and 300
    // read "error 99/300". The message of a failed send is passed through word for word.
    const Case cases[] = {
        {{OBJECT_BINARY_INPUT, 3000258, TimedOut{3000ms}}, "time-out after 3000 ms at binary-input 3000258"},
        {{OBJECT_ANALOG_INPUT, 3000244, ErrorAnswered{{ErrorClass::Object, ErrorCode::UnknownObject}}},
         "error object/unknown-object at analog-input 3000244"},
        {{OBJECT_ANALOG_INPUT, 1, ErrorAnswered{{static_cast<ErrorClass>(99), static_cast<ErrorCode>(300)}}},
         "error 99/300 at analog-input 1"},
        {{OBJECT_BINARY_INPUT, 2, Rejected{RejectReason::UnrecognizedService}},
         "reject unrecognized-service at binary-input 2"},
        {{OBJECT_BINARY_INPUT, 3, Aborted{AbortReason::SegmentationNotSupported}},
         "abort segmentation-not-supported at binary-input 3"},
        {{OBJECT_ANALOG_INPUT, 4, WrongValueType{ApplicationTag::UnsignedInteger}},
         "wrong value type unsigned at analog-input 4"},
        {{OBJECT_ANALOG_INPUT, 5, SendFailed{"Network is unreachable"}},
         "send failed: Network is unreachable at analog-input 5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(c.failed), c.text);
    }
}

}  // namespace
}  // namespace bacnet
