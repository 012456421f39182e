/*
 * Converts a WriteProperty request between its struct and the tagged fields of the service data,
 * and can put the confirmed request header in front. Fields are written and read in ascending tag
 * order, and the array index and priority are left out when absent. Decoding keeps a running
 * offset and succeeds only when it ends exactly at the end of the data.
 */
#include "standin/bacnet/codec/write_property.h"

#include "standin/bacnet/codec/apdu.h"
#include "standin/bacnet/codec/pdu_type.h"
#include "standin/bacnet/codec/read_property.h"
#include "standin/bacnet/codec/tags.h"

namespace bacnet {

namespace {

constexpr std::uint8_t kObjectIdentifierTag = 0;
constexpr std::uint8_t kPropertyIdentifierTag = 1;
constexpr std::uint8_t kPropertyArrayIndexTag = 2;
constexpr std::uint8_t kPropertyValueTag = 3;
constexpr std::uint8_t kPriorityTag = 4;

// Takes the full 32 bits so that decoding can check a value before narrowing it: 257 cast to an
// octet first would pass as 1.
bool isPriority(std::uint32_t priority) {
    return priority >= 1 && priority <= kLowestWritePriority;
}

}  // namespace

// WriteProperty-Request ::= SEQUENCE {
//     objectIdentifier   [0] BACnetObjectIdentifier,
//     propertyIdentifier [1] BACnetPropertyIdentifier,
//     propertyArrayIndex [2] Unsigned OPTIONAL, -- used only with array datatypes
//     propertyValue      [3] ABSTRACT-SYNTAX.&Type,
//     priority           [4] Unsigned (1..16) OPTIONAL -- used only when property is commandable
// }
std::size_t encodeWritePropertyRequest(MutableBytes out, const WritePropertyRequest& request) {
    // The property and priority are checked before anything is written to `out`.
    if (request.property > kMaxPropertyIdentifier) {
        return 0;
    }
    if (request.priority && !isPriority(*request.priority)) {
        return 0;
    }
    ByteWriter writer(out);
    writer.add(encodeObjectId(writer.rest(), request.object,
                              contextTag(kObjectIdentifierTag)));  // objectIdentifier [0]
    // Property 85 becomes 0x19 0x55: context tag 1, one octet of contents.
    writer.add(encodeEnumerated(writer.rest(), request.property,
                                contextTag(kPropertyIdentifierTag)));  // propertyIdentifier [1]
    // Tests for presence, not for a nonzero value, so index 0 is sent and stays distinct from no
    // index.
    if (request.arrayIndex) {
        writer.add(encodeUnsigned(writer.rest(), *request.arrayIndex,
                                  contextTag(kPropertyArrayIndexTag)));  // propertyArrayIndex [2]
    }
    writer.add(encodePropertyValue(writer.rest(), kPropertyValueTag, request.value));  // propertyValue [3]
    // Priority 8 becomes 0x49 0x08.
    if (request.priority) {
        writer.add(
            encodeUnsigned(writer.rest(), *request.priority, contextTag(kPriorityTag)));  // priority [4]
    }
    return writer.written();
}

Decoded<WritePropertyRequest> decodeWritePropertyRequest(ConstBytes serviceData) {
    WritePropertyRequest request;
    const auto object = decodeObjectId(serviceData, contextTag(kObjectIdentifierTag));
    if (!object) {
        return object.failure();
    }
    request.object = object.value();
    // Counts the octets consumed so far; each following field is decoded from this offset.
    std::size_t used = object.length();
    const auto property = decodeEnumerated(serviceData.from(used), contextTag(kPropertyIdentifierTag));
    if (!property) {
        return property.failure();
    }
    // Must precede the cast, since the peer may send any 32-bit number.
    if (property.value() > kMaxPropertyIdentifier) {
        return fail(DecodeError::OutOfRange);
    }
    request.property = static_cast<BACNET_PROPERTY_ID>(property.value());
    used += property.length();
    // The tag shows whether the index is there. If it is not, `used` stays put and the same octets
    // are read as the property value.
    if (nextTagIs(serviceData.from(used), contextTag(kPropertyArrayIndexTag))) {
        const auto index = decodeUnsigned(serviceData.from(used), contextTag(kPropertyArrayIndexTag));
        if (!index) {
            return index.failure();
        }
        request.arrayIndex = index.value();
        used += index.length();
    }
    const auto value = decodePropertyValue(serviceData.from(used), kPropertyValueTag);
    if (!value) {
        return value.failure();
    }
    request.value = value.value();
    used += value.length();
    // Nothing but a priority may follow the value, so remaining octets are decoded as one without
    // looking ahead. A different tag then fails as unexpected and is not skipped.
    if (used < serviceData.size) {
        const auto priority = decodeUnsigned(serviceData.from(used), contextTag(kPriorityTag));
        if (!priority) {
            return priority.failure();
        }
        if (!isPriority(priority.value())) {
            return fail(DecodeError::OutOfRange);
        }
        request.priority = static_cast<std::uint8_t>(priority.value());
        used += priority.length();
    }
    // Catches octets after the priority.
    if (used != serviceData.size) {
        return fail(DecodeError::Malformed);
    }
    return Decoded<WritePropertyRequest>(request, used);
}

std::size_t encodeWritePropertyRequestApdu(MutableBytes out, std::uint8_t invokeId,
                                           const WritePropertyRequest& request) {
    // Fields not set here keep the defaults of ConfirmedRequestHeader.
    ConfirmedRequestHeader header;
    header.invokeId = invokeId;
    header.service = static_cast<std::uint8_t>(ConfirmedService::WriteProperty);
    ByteWriter writer(out);
    // The header goes first, and the service data is written into the space it leaves.
    writer.add(encodeConfirmedRequestHeader(writer.rest(), header));
    writer.add(encodeWritePropertyRequest(writer.rest(), request));
    return writer.written();
}

}  // namespace bacnet
