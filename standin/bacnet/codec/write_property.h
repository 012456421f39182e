// WriteProperty (clause 15.9): a client sets one property of one object;
// the server answers with a Simple-ACK or an Error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/BACnetEnums.h"
#include "standin/bacnet/codec/bytes.h"
#include "standin/bacnet/codec/decoded.h"
#include "standin/bacnet/codec/object_id.h"
#include "standin/bacnet/codec/property_value.h"

namespace bacnet {

// Priorities of a commandable property's priority array (clause 19.2).
constexpr std::uint8_t kLowestWritePriority = 16;

struct WritePropertyRequest {
    ObjectId object;
    BACNET_PROPERTY_ID property = PROP_PRESENT_VALUE;
    // Absent: the whole property.
    std::optional<std::uint32_t> arrayIndex;
    PropertyValue value;
    // 1 to 16; absent: the lowest.
    std::optional<std::uint8_t> priority;

    bool operator==(const WritePropertyRequest& other) const {
        return object == other.object && property == other.property && arrayIndex == other.arrayIndex &&
               value == other.value && priority == other.priority;
    }
};

// Service data only.
std::size_t encodeWritePropertyRequest(MutableBytes out, const WritePropertyRequest& request);
Decoded<WritePropertyRequest> decodeWritePropertyRequest(ConstBytes serviceData);

std::size_t encodeWritePropertyRequestApdu(MutableBytes out, std::uint8_t invokeId,
                                           const WritePropertyRequest& request);

}  // namespace bacnet
