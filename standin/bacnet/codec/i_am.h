// I-Am (clause 16.1): a device announces its identifier, the largest APDU
// it accepts, its segmentation support and its vendor, in answer to Who-Is
// or on its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "standin/bacnet/codec/bytes.h"
#include "standin/bacnet/codec/decoded.h"
#include "standin/bacnet/codec/object_id.h"

namespace bacnet {

// BACnetSegmentation (clause 21).
enum class Segmentation : std::uint32_t {
    SegmentedBoth = 0,
    SegmentedTransmit = 1,
    SegmentedReceive = 2,
    NoSegmentation = 3,
};

struct IAmRequest {
    ObjectId device{OBJECT_DEVICE, 0};
    std::uint32_t maxApduLengthAccepted = 1476;
    Segmentation segmentation = Segmentation::NoSegmentation;
    std::uint16_t vendorId = 0;

    bool operator==(const IAmRequest& other) const {
        return device == other.device && maxApduLengthAccepted == other.maxApduLengthAccepted &&
               segmentation == other.segmentation && vendorId == other.vendorId;
    }
};

// Service data only. The identifier must be a Device object's.
std::size_t encodeIAm(MutableBytes out, const IAmRequest& request);
Decoded<IAmRequest> decodeIAm(ConstBytes serviceData);

// A whole Unconfirmed-Request APDU carrying I-Am.
std::size_t encodeIAmApdu(MutableBytes out, const IAmRequest& request);

}  // namespace bacnet
