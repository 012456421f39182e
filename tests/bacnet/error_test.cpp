/*
 * Checks the error class and code pair, both alone and as an Error APDU. The pair travels as two
 * application-tagged enumerations with nothing around them, and the decoder takes exactly these
 * two and no further octet.
 */
#include "standin/bacnet/codec/error.h"

#include <gtest/gtest.h>

#include "tests/bacnet/codec_test_support.h"

namespace bacnet {
namespace {

using test::Bytes;
using test::hex;
using test::view;

// Each 91 is application tag 9 (enumerated) with one octet of content: class 1, then code 0x1f,
// which is 31.
TEST(Error, UnknownObjectIsClassObjectCodeThirtyOne) {
    const BacnetError error{ErrorClass::Object, ErrorCode::UnknownObject};
    const Bytes body = hex("91 01 91 1f");
    test::expectEncodesOnlyWithRoom([&](MutableBytes out) { return encodeError(out, error); }, body);
    const auto decoded = decodeError(view(body));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.value(), error);
    test::expectEveryPrefixFails(decodeError, body);

    test::expectEncodesOnlyWithRoom([&](MutableBytes out) { return encodeErrorApdu(out, 7, 12, error); },
                                    hex("50 07 0c 91 01 91 1f"));
}

TEST(Error, CodesOutsideTheNamedOnesDecodeAsTheyCame) {
    const Bytes body = hex("91 02 92 01 00");
    const auto decoded = decodeError(view(body));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.value().errorClass, ErrorClass::Property);
    // Code 01 00 needs two octets, hence tag 92. The number is compared through a cast, as the
    // decoder keeps values that have no enumerator.
    EXPECT_EQ(static_cast<std::uint32_t>(decoded.value().errorCode), 256u);
}

TEST(Error, RefusesOtherShapes) {
    // 21 is an unsigned of one octet; 0e opens context tag 0.
    const test::RefusedCase cases[] = {
        {"class as unsigned", "21 01 91 1f", DecodeError::UnexpectedTag},
        {"context-tagged error of another service", "0e 91 01 91 1f 0f", DecodeError::UnexpectedTag},
        {"bytes after the code", "91 01 91 1f 00", DecodeError::Malformed},
    };
    test::expectRefused(decodeError, cases);
}

}  // namespace
}  // namespace bacnet
