// ReadPropertyMultiple (clause 15.7): any number of properties of any
// number of objects in one confirmed request, answered with a value or an
// error for each. The property identifiers all, required and optional
// (property_identifier.h) stand for groups of an object's properties; the
// server answers each property of the group.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "host/BACnetEnums.h"
#include "standin/bacnet/codec/apdu.h"
#include "standin/bacnet/codec/bytes.h"
#include "standin/bacnet/codec/decoded.h"
#include "standin/bacnet/codec/error.h"
#include "standin/bacnet/codec/object_id.h"
#include "standin/bacnet/codec/property_value.h"

namespace bacnet {

struct PropertyReference {
    BACNET_PROPERTY_ID property = PROP_PRESENT_VALUE;
    // Absent: the whole property.
    std::optional<std::uint32_t> arrayIndex;

    bool operator==(const PropertyReference& other) const {
        return property == other.property && arrayIndex == other.arrayIndex;
    }
};

struct ReadAccessSpecification {
    ObjectId object;
    std::vector<PropertyReference> properties;

    bool operator==(const ReadAccessSpecification& other) const {
        return object == other.object && properties == other.properties;
    }
};

struct ReadPropertyMultipleRequest {
    std::vector<ReadAccessSpecification> specifications;

    bool operator==(const ReadPropertyMultipleRequest& other) const {
        return specifications == other.specifications;
    }
};

// One property's answer: its value, or why it cannot be read.
struct PropertyResult {
    PropertyReference reference;
    std::variant<PropertyValue, BacnetError> result;

    bool operator==(const PropertyResult& other) const {
        return reference == other.reference && result == other.result;
    }
};

struct ReadAccessResult {
    ObjectId object;
    std::vector<PropertyResult> results;

    bool operator==(const ReadAccessResult& other) const {
        return object == other.object && results == other.results;
    }
};

struct ReadPropertyMultipleAck {
    std::vector<ReadAccessResult> results;

    bool operator==(const ReadPropertyMultipleAck& other) const { return results == other.results; }
};

// Service data only. A request names at least one object; the ACK may
// hold none.
std::size_t encodeReadPropertyMultipleRequest(MutableBytes out, const ReadPropertyMultipleRequest& request);
Decoded<ReadPropertyMultipleRequest> decodeReadPropertyMultipleRequest(ConstBytes serviceData);
std::size_t encodeReadPropertyMultipleAck(MutableBytes out, const ReadPropertyMultipleAck& ack);
Decoded<ReadPropertyMultipleAck> decodeReadPropertyMultipleAck(ConstBytes serviceData);

// Whole APDUs; the request accepts no segmented answer.
std::size_t encodeReadPropertyMultipleRequestApdu(MutableBytes out, std::uint8_t invokeId,
                                                  const ReadPropertyMultipleRequest& request,
                                                  MaxApdu maxApduAccepted = MaxApdu::Octets1476);
std::size_t encodeReadPropertyMultipleAckApdu(MutableBytes out, std::uint8_t invokeId,
                                              const ReadPropertyMultipleAck& ack);

}  // namespace bacnet
