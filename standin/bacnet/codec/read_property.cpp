/*
 * Encodes and decodes the service data of ReadProperty requests and ACKs and wraps it into whole
 * APDUs. Request and ACK open with the same object, property and optional array index, so one
 * writer and one decoder of that reference serve both, and an ACK adds its value in tag [3].
 * Encoders append their parts through a ByteWriter, each into the room the previous one left.
 * Decoders add up the lengths used, and those for a complete request or ACK insist that the sum
 * reaches the end of the data.
 */
#include "standin/bacnet/codec/read_property.h"

#include "standin/bacnet/codec/apdu.h"
#include "standin/bacnet/codec/pdu_type.h"
#include "standin/bacnet/codec/tags.h"

namespace bacnet {

namespace {

constexpr std::uint8_t kObjectIdentifierTag = 0;
constexpr std::uint8_t kPropertyIdentifierTag = 1;
constexpr std::uint8_t kPropertyArrayIndexTag = 2;
constexpr std::uint8_t kPropertyValueTag = 3;

// The fields that request and ACK share, in the same order and tags.
void writePropertyReference(ByteWriter& writer, ObjectId object, BACNET_PROPERTY_ID property,
                            const std::optional<std::uint32_t>& arrayIndex) {
    // Adding a length of 0 marks the whole encoding as failed, just as a nested encoder that
    // returns 0 does. The decoder applies the same limit.
    if (property > kMaxPropertyIdentifier) {
        writer.add(0);
        return;
    }
    writer.add(
        encodeObjectId(writer.rest(), object, contextTag(kObjectIdentifierTag)));  // objectIdentifier [0]
    writer.add(encodeEnumerated(writer.rest(), property,
                                contextTag(kPropertyIdentifierTag)));  // propertyIdentifier [1]
    if (arrayIndex) {
        writer.add(encodeUnsigned(writer.rest(), *arrayIndex,
                                  contextTag(kPropertyArrayIndexTag)));  // propertyArrayIndex [2]
    }
}

// The length of the result covers the reference alone, so an ACK decoder can go on from there. For
// 0C 02 00 04 D2 19 4C it is 5 + 2 = 7: type 8, instance 1234, property 76, no index. A further 29
// 00 would set the index to 0 and make the length 9.
Decoded<ReadPropertyRequest> decodePropertyReference(ConstBytes in) {
    const auto object = decodeObjectId(in, contextTag(kObjectIdentifierTag));
    if (!object) {
        return object.failure();
    }
    std::size_t used = object.length();
    const auto property = decodeEnumerated(in.from(used), contextTag(kPropertyIdentifierTag));
    if (!property) {
        return property.failure();
    }
    // Tested while it is still a plain number, before the cast to the enum type.
    if (property.value() > kMaxPropertyIdentifier) {
        return fail(DecodeError::OutOfRange);
    }
    used += property.length();
    ReadPropertyRequest reference{object.value(), static_cast<BACNET_PROPERTY_ID>(property.value()),
                                  std::nullopt};
    // The index is optional, so its tag is looked at first. Anything else is left for the caller:
    // in an ACK it should be the opening tag [3], in a request it fails the length check.
    if (nextTagIs(in.from(used), contextTag(kPropertyArrayIndexTag))) {
        const auto index = decodeUnsigned(in.from(used), contextTag(kPropertyArrayIndexTag));
        if (!index) {
            return index.failure();
        }
        reference.arrayIndex = index.value();
        used += index.length();
    }
    return Decoded<ReadPropertyRequest>(reference, used);
}

}  // namespace

// The index is compared as an optional: an absent one matches only an absent one, and differs from
// index 0.
bool answers(const ReadPropertyAck& ack, const ReadPropertyRequest& request) {
    return ack.object == request.object && ack.property == request.property &&
           ack.arrayIndex == request.arrayIndex;
}

// ReadProperty-Request ::= SEQUENCE {
//     objectIdentifier   [0] BACnetObjectIdentifier,
//     propertyIdentifier [1] BACnetPropertyIdentifier,
//     propertyArrayIndex [2] Unsigned OPTIONAL -- used only with array datatype
// }
std::size_t encodeReadPropertyRequest(MutableBytes out, const ReadPropertyRequest& request) {
    ByteWriter writer(out);
    writePropertyReference(writer, request.object, request.property, request.arrayIndex);
    return writer.written();
}

Decoded<ReadPropertyRequest> decodeReadPropertyRequest(ConstBytes serviceData) {
    const auto request = decodePropertyReference(serviceData);
    if (!request) {
        return request;
    }
    // The reference decoder stops after the last field it knows; octets left over make the request
    // malformed.
    if (request.length() != serviceData.size) {
        return fail(DecodeError::Malformed);
    }
    return request;
}

// ReadProperty-ACK ::= SEQUENCE {
//     objectIdentifier   [0] BACnetObjectIdentifier,
//     propertyIdentifier [1] BACnetPropertyIdentifier,
//     propertyArrayIndex [2] Unsigned OPTIONAL, -- used only with array datatype
//     propertyValue      [3] ABSTRACT-SYNTAX.&Type
// }
std::size_t encodeReadPropertyAck(MutableBytes out, const ReadPropertyAck& ack) {
    ByteWriter writer(out);
    writePropertyReference(writer, ack.object, ack.property, ack.arrayIndex);
    // The single value is passed as an array of one element.
    writer.add(encodePropertyValue(writer.rest(), kPropertyValueTag, &ack.value, 1));  // propertyValue [3]
    return writer.written();
}

std::size_t encodeReadPropertyListAck(MutableBytes out, const ReadPropertyListAck& ack) {
    ByteWriter writer(out);
    writePropertyReference(writer, ack.reference.object, ack.reference.property, ack.reference.arrayIndex);
    writer.add(encodePropertyValue(writer.rest(), kPropertyValueTag, ack.value));  // propertyValue [3]
    return writer.written();
}

// Takes none, one or many values in tag [3], where decodeReadPropertyAck insists on exactly one.
Decoded<ReadPropertyListAck> decodeReadPropertyListAck(ConstBytes serviceData) {
    const auto reference = decodePropertyReference(serviceData);
    if (!reference) {
        return reference.failure();
    }
    const auto value = decodePropertyValue(serviceData.from(reference.length()), kPropertyValueTag);
    if (!value) {
        return value.failure();
    }
    const std::size_t used = reference.length() + value.length();
    if (used != serviceData.size) {
        return fail(DecodeError::Malformed);
    }
    return Decoded<ReadPropertyListAck>(ReadPropertyListAck{reference.value(), value.value()}, used);
}

// Steps through the brackets itself instead of calling decodePropertyValue, so that it can hold
// out for a single value. For 0C 00 00 00 01 19 55 3E 44 42 90 00 00 3F (property 85 of type 0,
// instance 1, value 72.0) `used` goes 7, 8, 13, 14, and 14 is the size of the data.
Decoded<ReadPropertyAck> decodeReadPropertyAck(ConstBytes serviceData) {
    const auto reference = decodePropertyReference(serviceData);
    if (!reference) {
        return reference.failure();
    }
    std::size_t used = reference.length();
    const auto opening = decodeOpeningTag(serviceData.from(used), kPropertyValueTag);
    if (!opening) {
        return opening.failure();
    }
    used += opening.length();
    const auto value = decodeApplicationValue(serviceData.from(used));
    if (!value) {
        // A second opening tag or a context tag here is a constructed value.
        return value.error() == DecodeError::UnexpectedTag ? fail(DecodeError::Unsupported) : value.failure();
    }
    used += value.length();
    const auto closing = decodeClosingTag(serviceData.from(used), kPropertyValueTag);
    if (!closing) {
        // A second value before the closing tag: a list or a whole array.
        const auto next = decodeTag(serviceData.from(used));
        // This look ahead only selects the error. If the data ends here or a context tag follows,
        // the failure of decodeClosingTag stands.
        const bool anotherValue = next && !next.value().id.context;
        return anotherValue ? fail(DecodeError::Unsupported) : closing.failure();
    }
    used += closing.length();
    if (used != serviceData.size) {
        return fail(DecodeError::Malformed);
    }
    const ReadPropertyRequest& read = reference.value();
    return Decoded<ReadPropertyAck>(
        ReadPropertyAck{read.object, read.property, read.arrayIndex, value.value()}, used);
}

// Makes no check for the end of the data, since the octets of the value still follow the
// reference.
Decoded<ReadPropertyRequest> decodeReadPropertyAckReference(ConstBytes serviceData) {
    return decodePropertyReference(serviceData);
}

std::size_t encodeReadPropertyRequestApdu(MutableBytes out, std::uint8_t invokeId,
                                          const ReadPropertyRequest& request) {
    ConfirmedRequestHeader header;
    header.invokeId = invokeId;
    header.service = static_cast<std::uint8_t>(ConfirmedService::ReadProperty);
    header.maxApduAccepted = MaxApdu::Octets1476;
    header.maxSegmentsAccepted = MaxSegments::Unspecified;
    header.segmentedResponseAccepted = false;
    ByteWriter writer(out);
    // The header goes first; the service data is then written into what is left of the buffer.
    writer.add(encodeConfirmedRequestHeader(writer.rest(), header));
    writer.add(encodeReadPropertyRequest(writer.rest(), request));
    return writer.written();
}

namespace {

// Both ACK forms share the header and differ only in the type and its encoder, so these are the
// parameters. With invokeId 7 the header is 30 07 0C, and encodeAck continues right behind it.
template <typename Ack, typename EncodeAck>
std::size_t encodeAckApdu(MutableBytes out, std::uint8_t invokeId, const Ack& ack, EncodeAck encodeAck) {
    ByteWriter writer(out);
    writer.add(encodeComplexAckHeader(
        writer.rest(),
        ComplexAckHeader{invokeId, static_cast<std::uint8_t>(ConfirmedService::ReadProperty)}));
    writer.add(encodeAck(writer.rest(), ack));
    return writer.written();
}

}  // namespace

// The invokeId has to be that of the request being answered, since the client matches the two by
// it.
std::size_t encodeReadPropertyAckApdu(MutableBytes out, std::uint8_t invokeId, const ReadPropertyAck& ack) {
    // The encoder is passed by its bare name, which works while that function has no overloads;
    // with one, the template could not deduce EncodeAck.
    return encodeAckApdu(out, invokeId, ack, encodeReadPropertyAck);
}

std::size_t encodeReadPropertyListAckApdu(MutableBytes out, std::uint8_t invokeId,
                                          const ReadPropertyListAck& ack) {
    return encodeAckApdu(out, invokeId, ack, encodeReadPropertyListAck);
}

}  // namespace bacnet
