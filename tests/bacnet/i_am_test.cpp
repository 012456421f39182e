/*
 * Checks the I-Am announcement as bare service data and behind its two-octet unconfirmed request
 * header. Its four fields are application-tagged and come in a fixed order, and both encoder and
 * decoder accept only a device as the announcing object.
 */
#include "standin/bacnet/codec/i_am.h"

#include <gtest/gtest.h>

#include "tests/bacnet/codec_test_support.h"

namespace bacnet {
namespace {

using test::Bytes;
using test::hex;
using test::view;

TEST(IAm, AnnouncesDeviceMaxApduSegmentationAndVendor) {
    // Type 8 << 22 plus instance 1234 gives 02 00 04 d2; 1476 is 05 c4 and 260 is 01 04.
    const IAmRequest request{ObjectId{OBJECT_DEVICE, 1234}, 1476, Segmentation::NoSegmentation, 260};
    const Bytes service = hex("c4 02 00 04 d2 22 05 c4 91 03 22 01 04");
    test::expectEncodesOnlyWithRoom([&](MutableBytes out) { return encodeIAm(out, request); }, service);
    test::expectEncodesOnlyWithRoom([&](MutableBytes out) { return encodeIAmApdu(out, request); },
                                    hex("10 00 c4 02 00 04 d2 22 05 c4 91 03 22 01 04"));
    const auto decoded = decodeIAm(view(service));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.value(), request);
    test::expectEveryPrefixFails(decodeIAm, service);
}

TEST(IAm, RefusesWhatNoDeviceWouldAnnounce) {
    // The vendor case carries 01 00 00, which is 65536, the first value that no longer fits.
    const test::RefusedCase cases[] = {
        {"identifier of an analog input", "c4 00 2d c7 b4 22 05 c4 91 03 22 01 04", DecodeError::Malformed},
        {"segmentation 4", "c4 02 00 04 d2 22 05 c4 91 04 22 01 04", DecodeError::OutOfRange},
        {"vendor beyond 16 bits", "c4 02 00 04 d2 22 05 c4 91 03 23 01 00 00", DecodeError::OutOfRange},
        {"bytes after the vendor", "c4 02 00 04 d2 22 05 c4 91 03 22 01 04 00", DecodeError::Malformed},
    };
    test::expectRefused(decodeIAm, cases);
    std::uint8_t buffer[32];
    // The buffer has ample room, so the 0 comes from the object type.
    EXPECT_EQ(encodeIAm(MutableBytes{buffer, sizeof buffer}, IAmRequest{ObjectId{OBJECT_ANALOG_INPUT, 1}}),
              0u);
}

}  // namespace
}  // namespace bacnet
