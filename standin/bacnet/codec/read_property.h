// ReadProperty (clause 15.5): one property of one object, requested by a
// client and answered by the server with a Complex-ACK.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/BACnetEnums.h"
#include "standin/bacnet/codec/application_value.h"
#include "standin/bacnet/codec/bytes.h"
#include "standin/bacnet/codec/decoded.h"
#include "standin/bacnet/codec/object_id.h"
#include "standin/bacnet/codec/property_value.h"

namespace bacnet {

constexpr std::uint32_t kMaxPropertyIdentifier = 0x3FFFFF;

struct ReadPropertyRequest {
    ObjectId object;
    BACNET_PROPERTY_ID property = PROP_PRESENT_VALUE;
    // Absent: the whole property.
    std::optional<std::uint32_t> arrayIndex;

    bool operator==(const ReadPropertyRequest& other) const {
        return object == other.object && property == other.property && arrayIndex == other.arrayIndex;
    }
};

struct ReadPropertyAck {
    ObjectId object;
    BACNET_PROPERTY_ID property = PROP_PRESENT_VALUE;
    std::optional<std::uint32_t> arrayIndex;
    ApplicationValue value;
};

// The ACK as a server writes it for any property: its value may be a whole
// array or a list, as well as a single value.
struct ReadPropertyListAck {
    ReadPropertyRequest reference;
    PropertyValue value;
};

// True when `ack` names the object, property and array index of `request`.
bool answers(const ReadPropertyAck& ack, const ReadPropertyRequest& request);

// Service data only, as it follows the APDU header.
std::size_t encodeReadPropertyRequest(MutableBytes out, const ReadPropertyRequest& request);
Decoded<ReadPropertyRequest> decodeReadPropertyRequest(ConstBytes serviceData);
std::size_t encodeReadPropertyAck(MutableBytes out, const ReadPropertyAck& ack);
// A value other than one application-tagged datatype of application_value.h
// (a list, a constructed value) is refused as unsupported.
Decoded<ReadPropertyAck> decodeReadPropertyAck(ConstBytes serviceData);
// The object, property and array index an ACK names, its value left
// undecoded: what tells an ACK whose value does not decode from one that
// answers another request.
Decoded<ReadPropertyRequest> decodeReadPropertyAckReference(ConstBytes serviceData);

std::size_t encodeReadPropertyListAck(MutableBytes out, const ReadPropertyListAck& ack);
Decoded<ReadPropertyListAck> decodeReadPropertyListAck(ConstBytes serviceData);

// Whole APDUs. The request accepts answers of up to 1476 octets and no
// segmented answer, as this codec does not reassemble segments.
std::size_t encodeReadPropertyRequestApdu(MutableBytes out, std::uint8_t invokeId,
                                          const ReadPropertyRequest& request);
std::size_t encodeReadPropertyAckApdu(MutableBytes out, std::uint8_t invokeId, const ReadPropertyAck& ack);
std::size_t encodeReadPropertyListAckApdu(MutableBytes out, std::uint8_t invokeId,
                                          const ReadPropertyListAck& ack);

}  // namespace bacnet
