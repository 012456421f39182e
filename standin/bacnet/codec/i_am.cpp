/*
 * Encodes and decodes the four fields of an I-Am, in fixed order, and builds the whole unconfirmed
 * request around them. The decoder keeps a running offset, since each field's length is known only
 * once it is decoded, and it checks ranges before narrowing any value.
 */
#include "standin/bacnet/codec/i_am.h"

#include "standin/bacnet/codec/apdu.h"
#include "standin/bacnet/codec/tags.h"

namespace bacnet {

namespace {
// Upper bound for the check in decodeIAm; an enumerator numbered above NoSegmentation would be
// refused there until this changes.
constexpr std::uint32_t kLargestSegmentation = static_cast<std::uint32_t>(Segmentation::NoSegmentation);
}

// I-Am-Request ::= SEQUENCE {
//     iAmDeviceIdentifier   BACnetObjectIdentifier,
//     maxAPDULengthAccepted Unsigned,
//     segmentationSupported BACnetSegmentation,
//     vendorID              Unsigned16
// }
std::size_t encodeIAm(MutableBytes out, const IAmRequest& request) {
    // Returning 0 also fails encodeIAmApdu, whose writer takes it as a piece that did not fit, so
    // no header goes out alone.
    if (request.device.type != OBJECT_DEVICE) {
        return 0;
    }
    ByteWriter writer(out);
    writer.add(encodeObjectId(writer.rest(), request.device));                 // iAmDeviceIdentifier
    writer.add(encodeUnsigned(writer.rest(), request.maxApduLengthAccepted));  // maxAPDULengthAccepted
    writer.add(encodeEnumerated(writer.rest(),
                                static_cast<std::uint32_t>(request.segmentation)));  // segmentationSupported
    writer.add(encodeUnsigned(writer.rest(), request.vendorId));                     // vendorID
    return writer.written();
}

Decoded<IAmRequest> decodeIAm(ConstBytes serviceData) {
    const auto device = decodeObjectId(serviceData);
    if (!device) {
        return device.failure();
    }
    if (device.value().type != OBJECT_DEVICE) {
        return fail(DecodeError::Malformed);
    }
    std::size_t used = device.length();
    const auto maxApdu = decodeUnsigned(serviceData.from(used));
    if (!maxApdu) {
        return maxApdu.failure();
    }
    used += maxApdu.length();
    const auto segmentation = decodeEnumerated(serviceData.from(used));
    if (!segmentation) {
        return segmentation.failure();
    }
    // Checked before the cast below, so that a request never holds a segmentation number beyond
    // the known ones.
    if (segmentation.value() > kLargestSegmentation) {
        return fail(DecodeError::OutOfRange);
    }
    used += segmentation.length();
    const auto vendor = decodeUnsigned(serviceData.from(used));
    if (!vendor) {
        return vendor.failure();
    }
    // The value is decoded as 32 bits but stored in 16: without this check 65536 would be cut to
    // vendor 0.
    if (vendor.value() > 0xFFFF) {
        return fail(DecodeError::OutOfRange);
    }
    used += vendor.length();
    // Bytes after the vendor ID mean this is not a plain I-Am, so the whole is refused.
    if (used != serviceData.size) {
        return fail(DecodeError::Malformed);
    }
    const IAmRequest request{device.value(), maxApdu.value(), static_cast<Segmentation>(segmentation.value()),
                             static_cast<std::uint16_t>(vendor.value())};
    return Decoded<IAmRequest>(request, used);
}

std::size_t encodeIAmApdu(MutableBytes out, const IAmRequest& request) {
    ByteWriter writer(out);
    writer.add(encodeUnconfirmedRequestHeader(writer.rest(), UnconfirmedService::IAm));
    writer.add(encodeIAm(writer.rest(), request));
    return writer.written();
}

}  // namespace bacnet
