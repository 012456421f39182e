/*
 * Pins the octets of a Who-Is and the limits its decoder accepts. Known hex text is compared with
 * what the encoders write and then fed to the decoder, so both directions are held to the same
 * bytes. The last test leaves the codec and checks which device instances a request addresses.
 */
#include "standin/bacnet/codec/who_is.h"

#include <gtest/gtest.h>

#include "standin/bacnet/codec/object_id.h"
#include "tests/bacnet/codec_test_support.h"

namespace bacnet {
namespace {

using test::Bytes;
using test::hex;
using test::view;

TEST(WhoIs, WithoutRangeIsTheBareServiceChoice) {
    test::expectEncodesOnlyWithRoom([](MutableBytes out) { return encodeWhoIsApdu(out, WhoIsRequest{}); },
                                    hex("10 08"));
    // The decoder gets the octets after the service choice, so a request without range is empty
    // input and still succeeds.
    const auto decoded = decodeWhoIs(ConstBytes{});
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded.value().range);
}

TEST(WhoIs, RangeLimitsAreContextTagsZeroAndOne) {
    const WhoIsRequest request{DeviceInstanceRange{0, kMaxObjectInstance}};
    // Tag 09 carries one octet, 00; tag 1b carries three, 3f ff ff, which is 4194303, the largest
    // instance.
    const Bytes service = hex("09 00 1b 3f ff ff");
    test::expectEncodesOnlyWithRoom([&](MutableBytes out) { return encodeWhoIs(out, request); }, service);
    test::expectEncodesOnlyWithRoom([&](MutableBytes out) { return encodeWhoIsApdu(out, request); },
                                    hex("10 08 09 00 1b 3f ff ff"));
    const auto decoded = decodeWhoIs(view(service));
    ASSERT_TRUE(decoded);
    ASSERT_TRUE(decoded.value().range);
    EXPECT_EQ(decoded.value().range->low, 0u);
    EXPECT_EQ(decoded.value().range->high, kMaxObjectInstance);
    // The empty prefix is a Who-Is without range; every other one is cut.
    test::expectEveryPrefixFails(decodeWhoIs, service, 1);
}

TEST(WhoIs, RefusesHalfARangeOrLimitsBeyondTheInstanceRange) {
    const test::RefusedCase cases[] = {
        {"low limit alone", "09 05", DecodeError::Truncated},
        {"high limit alone", "19 05", DecodeError::UnexpectedTag},
        {"high limit beyond 22 bits", "09 00 1b 40 00 00", DecodeError::OutOfRange},
        {"bytes after the range", "09 00 19 05 00", DecodeError::Malformed},
    };
    test::expectRefused(decodeWhoIs, cases);
    // Sixteen octets exceed the eight a ranged request needs, so the 0 below comes from the limit,
    // not from lack of room.
    std::uint8_t buffer[16];
    EXPECT_EQ(encodeWhoIsApdu(MutableBytes{buffer, sizeof buffer},
                              WhoIsRequest{DeviceInstanceRange{0, kMaxObjectInstance + 1}}),
              0u);
}

TEST(WhoIs, AsksTheDevicesInsideItsRange) {
    const WhoIsRequest everyone{};
    const WhoIsRequest some{DeviceInstanceRange{10, 20}};
    EXPECT_TRUE(isAskedBy(everyone, 1234));
    // Both limits belong to the range: 10 and 20 are asked, 9 and 21 are not.
    EXPECT_TRUE(isAskedBy(some, 10));
    EXPECT_TRUE(isAskedBy(some, 20));
    EXPECT_FALSE(isAskedBy(some, 9));
    EXPECT_FALSE(isAskedBy(some, 21));
}

}  // namespace
}  // namespace bacnet
