/*
 * Encodes and decodes ReadPropertyMultiple requests and ACKs. Both are a run of entries with no
 * outer bracket, each an object followed by a list in tag [1]: property references in a request,
 * results in an ACK. Two generic loops do the decoding: decodeToTheEnd walks the entries until the
 * data is used up, and decodeList walks a bracketed list until its closing tag, each handing the
 * remaining octets to an element decoder and advancing by the length it returns. The first failure
 * ends the whole decode, so a caller gets the complete message or an error.
 */
#include "standin/bacnet/codec/read_property_multiple.h"

#include <utility>

#include "standin/bacnet/codec/read_property.h"
#include "standin/bacnet/codec/tags.h"

namespace bacnet {

namespace {

constexpr std::uint8_t kObjectIdentifierTag = 0;
// Brackets the reference list of a request and the result list of an ACK alike.
constexpr std::uint8_t kListTag = 1;
// BACnetPropertyReference
constexpr std::uint8_t kReferencePropertyTag = 0;
// Same number as kListTag without a clash, because a context tag has its meaning only within the
// sequence that encloses it.
constexpr std::uint8_t kReferenceArrayIndexTag = 1;
// The elements of listOfResults
constexpr std::uint8_t kResultPropertyTag = 2;
constexpr std::uint8_t kResultArrayIndexTag = 3;
constexpr std::uint8_t kPropertyValueTag = 4;
constexpr std::uint8_t kPropertyAccessErrorTag = 5;

constexpr auto kService = static_cast<std::uint8_t>(ConfirmedService::ReadPropertyMultiple);

// The tag numbers are parameters because requests and results number the same two fields
// differently. Property 85 with index 3 is 09 55 19 03 in a request and 29 55 39 03 in a result.
void writeReference(ByteWriter& writer, const PropertyReference& reference, std::uint8_t propertyTag,
                    std::uint8_t arrayIndexTag) {
    // The limit is the one ReadProperty uses; the added 0 marks the encoding as failed.
    if (reference.property > kMaxPropertyIdentifier) {
        writer.add(0);
        return;
    }
    writer.add(encodeEnumerated(writer.rest(), reference.property, contextTag(propertyTag)));
    if (reference.arrayIndex) {
        writer.add(encodeUnsigned(writer.rest(), *reference.arrayIndex, contextTag(arrayIndexTag)));
    }
}

// Counterpart of writeReference; the caller must pass the pair of tags that fits a request or a
// result.
Decoded<PropertyReference> decodeReference(ConstBytes in, std::uint8_t propertyTag,
                                           std::uint8_t arrayIndexTag) {
    const auto property = decodeEnumerated(in, contextTag(propertyTag));
    if (!property) {
        return property.failure();
    }
    if (property.value() > kMaxPropertyIdentifier) {
        return fail(DecodeError::OutOfRange);
    }
    PropertyReference reference{static_cast<BACNET_PROPERTY_ID>(property.value()), std::nullopt};
    std::size_t used = property.length();
    // In a request the array index and the end of the list both carry number 1, as 19 and 1F. This
    // step relies on nextTagIs telling a value's tag from a closing tag; otherwise the end of the
    // list would be taken for an index.
    if (nextTagIs(in.from(used), contextTag(arrayIndexTag))) {
        const auto index = decodeUnsigned(in.from(used), contextTag(arrayIndexTag));
        if (!index) {
            return index.failure();
        }
        reference.arrayIndex = index.value();
        used += index.length();
    }
    return Decoded<PropertyReference>(reference, used);
}

// True when `in` starts with the closing tag `number`, which ends a list.
bool atClosingTag(ConstBytes in, std::uint8_t number) {
    // Whatever fails to decode counts as "not there", empty input included, which is why
    // decodeList has its own test for the end of the data.
    return static_cast<bool>(decodeClosingTag(in, number));
}

// `item` decodes one element of a list bracketed by context tag kListTag and
// returns it with its length; the result's length covers both tags.
template <typename Item, typename DecodeItem>
Decoded<std::vector<Item>> decodeList(ConstBytes in, DecodeItem decodeItem) {
    // For 1E 09 55 09 1C 1F, references to properties 85 and 28, the length is 1 + 2 + 2 + 1 = 6.
    const auto opening = decodeOpeningTag(in, kListTag);
    if (!opening) {
        return opening.failure();
    }
    std::size_t used = opening.length();
    std::vector<Item> items;
    // Every element takes at least one octet, so the loop ends with the data.
    while (!atClosingTag(in.from(used), kListTag)) {
        // Data that stops before the closing tag is reported here as truncated, without calling
        // the element decoder on nothing.
        if (in.from(used).empty()) {
            return fail(DecodeError::Truncated);
        }
        // Not const, so that the decoded element can be moved into the vector below.
        auto item = decodeItem(in.from(used));
        if (!item) {
            return item.failure();
        }
        used += item.length();
        items.push_back(std::move(item.value()));
    }
    // The loop ended because this tag decodes, so its length can be taken without another check.
    used += decodeClosingTag(in.from(used), kListTag).length();
    return Decoded<std::vector<Item>>(std::move(items), used);
}

// The object's 5 octets plus the bracketed list make up the length; with the six-octet list 1E 09
// 55 09 1C 1F that is 11. A list with no references is accepted.
Decoded<ReadAccessSpecification> decodeSpecification(ConstBytes in) {
    const auto object = decodeObjectId(in, contextTag(kObjectIdentifierTag));
    if (!object) {
        return object.failure();
    }
    // The lambda fixes the request's tag numbers, as decodeList calls its element decoder with the
    // octets alone.
    const auto properties = decodeList<PropertyReference>(in.from(object.length()), [](ConstBytes rest) {
        return decodeReference(rest, kReferencePropertyTag, kReferenceArrayIndexTag);
    });
    if (!properties) {
        return properties.failure();
    }
    return Decoded<ReadAccessSpecification>(ReadAccessSpecification{object.value(), properties.value()},
                                            object.length() + properties.length());
}

// propertyAccessError [5]: the Error's class and code, application-tagged.
std::size_t encodeAccessError(MutableBytes out, const BacnetError& error) {
    // Error class 2 with code 32 becomes 5E 91 02 91 20 5F.
    ByteWriter writer(out);
    writer.add(encodeOpeningTag(writer.rest(), kPropertyAccessErrorTag));
    writer.add(encodeError(writer.rest(), error));
    writer.add(encodeClosingTag(writer.rest(), kPropertyAccessErrorTag));
    return writer.written();
}

// Reverses encodeAccessError: class first, then code, both mandatory and without a context tag of
// their own. The length includes the two brackets.
Decoded<BacnetError> decodeAccessError(ConstBytes in) {
    const auto opening = decodeOpeningTag(in, kPropertyAccessErrorTag);
    if (!opening) {
        return opening.failure();
    }
    std::size_t used = opening.length();
    const auto errorClass = decodeEnumerated(in.from(used));
    if (!errorClass) {
        return errorClass.failure();
    }
    used += errorClass.length();
    const auto errorCode = decodeEnumerated(in.from(used));
    if (!errorCode) {
        return errorCode.failure();
    }
    used += errorCode.length();
    const auto closing = decodeClosingTag(in.from(used), kPropertyAccessErrorTag);
    if (!closing) {
        return closing.failure();
    }
    const BacnetError error{static_cast<ErrorClass>(errorClass.value()),
                            static_cast<ErrorCode>(errorCode.value())};
    return Decoded<BacnetError>(error, used + closing.length());
}

// A result holds either a value or an error, and the tag after the reference decides which. Only
// an opening tag [5] selects the error; everything else goes to decodePropertyValue, which reports
// a missing tag [4] itself.
Decoded<PropertyResult> decodePropertyResult(ConstBytes in) {
    const auto reference = decodeReference(in, kResultPropertyTag, kResultArrayIndexTag);
    if (!reference) {
        return reference.failure();
    }
    const ConstBytes rest = in.from(reference.length());
    if (decodeOpeningTag(rest, kPropertyAccessErrorTag)) {
        // Given `rest` from its start, because decodeAccessError reads the opening tag again.
        const auto error = decodeAccessError(rest);
        if (!error) {
            return error.failure();
        }
        return Decoded<PropertyResult>(PropertyResult{reference.value(), error.value()},
                                       reference.length() + error.length());
    }
    const auto value = decodePropertyValue(rest, kPropertyValueTag);
    if (!value) {
        return value.failure();
    }
    return Decoded<PropertyResult>(PropertyResult{reference.value(), value.value()},
                                   reference.length() + value.length());
}

Decoded<ReadAccessResult> decodeAccessResult(ConstBytes in) {
    const auto object = decodeObjectId(in, contextTag(kObjectIdentifierTag));
    if (!object) {
        return object.failure();
    }
    // decodePropertyResult already has the result tags built in and takes one argument, so it
    // needs no lambda.
    const auto results = decodeList<PropertyResult>(in.from(object.length()), decodePropertyResult);
    if (!results) {
        return results.failure();
    }
    return Decoded<ReadAccessResult>(ReadAccessResult{object.value(), results.value()},
                                     object.length() + results.length());
}

// A SEQUENCE OF that runs to the end of the service data.
template <typename Item, typename DecodeItem>
Decoded<std::vector<Item>> decodeToTheEnd(ConstBytes serviceData, DecodeItem decodeItem) {
    std::vector<Item> items;
    std::size_t used = 0;
    // Nothing but the end of the data stops this loop, so each element decoder must use at least
    // one octet. Both decoders passed in do, as they begin with a mandatory object identifier.
    // Empty data gives an empty vector and counts as success.
    while (used < serviceData.size) {
        auto item = decodeItem(serviceData.from(used));
        if (!item) {
            return item.failure();
        }
        used += item.length();
        items.push_back(std::move(item.value()));
    }
    return Decoded<std::vector<Item>>(std::move(items), used);
}

}  // namespace

// ReadPropertyMultiple-Request ::= SEQUENCE {
//     listOfReadAccessSpecs SEQUENCE OF ReadAccessSpecification
// }
// ReadAccessSpecification ::= SEQUENCE {
//     objectIdentifier         [0] BACnetObjectIdentifier,
//     listOfPropertyReferences [1] SEQUENCE OF BACnetPropertyReference
// }
// BACnetPropertyReference ::= SEQUENCE {
//     propertyIdentifier [0] BACnetPropertyIdentifier,
//     propertyArrayIndex [1] Unsigned OPTIONAL -- used only with array datatype
// }
std::size_t encodeReadPropertyMultipleRequest(MutableBytes out, const ReadPropertyMultipleRequest& request) {
    // A request has to name at least one object; the decoder refuses an empty one as well.
    if (request.specifications.empty()) {
        return 0;
    }
    ByteWriter writer(out);
    for (const ReadAccessSpecification& specification : request.specifications) {
        writer.add(encodeObjectId(writer.rest(), specification.object,
                                  contextTag(kObjectIdentifierTag)));  // objectIdentifier [0]
        writer.add(encodeOpeningTag(writer.rest(), kListTag));         // listOfPropertyReferences [1]
        // Without references the brackets are still written, and decodeSpecification reads them
        // back as an empty list.
        for (const PropertyReference& reference : specification.properties) {
            writeReference(writer, reference, kReferencePropertyTag, kReferenceArrayIndexTag);
        }
        writer.add(encodeClosingTag(writer.rest(), kListTag));
    }
    return writer.written();
}

Decoded<ReadPropertyMultipleRequest> decodeReadPropertyMultipleRequest(ConstBytes serviceData) {
    // Needed because decodeToTheEnd would turn empty data into a successful request for nothing.
    if (serviceData.empty()) {
        return fail(DecodeError::Truncated);
    }
    const auto specifications = decodeToTheEnd<ReadAccessSpecification>(serviceData, decodeSpecification);
    if (!specifications) {
        return specifications.failure();
    }
    return Decoded<ReadPropertyMultipleRequest>(ReadPropertyMultipleRequest{specifications.value()},
                                                specifications.length());
}

// ReadPropertyMultiple-ACK ::= SEQUENCE {
//     listOfReadAccessResults SEQUENCE OF ReadAccessResult
// }
// ReadAccessResult ::= SEQUENCE {
//     objectIdentifier [0] BACnetObjectIdentifier,
//     listOfResults    [1] SEQUENCE OF SEQUENCE {
//         propertyIdentifier [2] BACnetPropertyIdentifier,
//         propertyArrayIndex [3] Unsigned OPTIONAL, -- used only with array datatype
//         readResult CHOICE {
//             propertyValue       [4] ABSTRACT-SYNTAX.&Type,
//             propertyAccessError [5] Error
//         }
//     } OPTIONAL
// }
std::size_t encodeReadPropertyMultipleAck(MutableBytes out, const ReadPropertyMultipleAck& ack) {
    ByteWriter writer(out);
    for (const ReadAccessResult& access : ack.results) {
        writer.add(encodeObjectId(writer.rest(), access.object,
                                  contextTag(kObjectIdentifierTag)));  // objectIdentifier [0]
        writer.add(encodeOpeningTag(writer.rest(), kListTag));         // listOfResults [1]
        for (const PropertyResult& result : access.results) {
            writeReference(writer, result.reference, kResultPropertyTag, kResultArrayIndexTag);
            // The type held in the variant chooses the tag, [4] or [5]. std::get in the other
            // branch throws if neither type is held, so a further alternative would need a branch
            // of its own.
            if (const auto* value = std::get_if<PropertyValue>(&result.result)) {
                writer.add(
                    encodePropertyValue(writer.rest(), kPropertyValueTag, *value));  // propertyValue [4]
            } else {
                writer.add(encodeAccessError(
                    writer.rest(), std::get<BacnetError>(result.result)));  // propertyAccessError [5]
            }
        }
        writer.add(encodeClosingTag(writer.rest(), kListTag));
    }
    // An ACK without results has no octets, which is not a failure.
    return ack.results.empty() ? 0 : writer.written();
}

// Empty data is valid here, unlike in a request, and yields an ACK without results, matching what
// the encoder produces for one.
Decoded<ReadPropertyMultipleAck> decodeReadPropertyMultipleAck(ConstBytes serviceData) {
    const auto results = decodeToTheEnd<ReadAccessResult>(serviceData, decodeAccessResult);
    if (!results) {
        return results.failure();
    }
    return Decoded<ReadPropertyMultipleAck>(ReadPropertyMultipleAck{results.value()}, results.length());
}

// The caller chooses the largest answer it will take, whereas the ReadProperty request fixes that
// at 1476 octets. The segmentation fields keep the defaults of the header type.
std::size_t encodeReadPropertyMultipleRequestApdu(MutableBytes out, std::uint8_t invokeId,
                                                  const ReadPropertyMultipleRequest& request,
                                                  MaxApdu maxApduAccepted) {
    ConfirmedRequestHeader header;
    header.invokeId = invokeId;
    header.service = kService;
    header.maxApduAccepted = maxApduAccepted;
    ByteWriter writer(out);
    writer.add(encodeConfirmedRequestHeader(writer.rest(), header));
    writer.add(encodeReadPropertyMultipleRequest(writer.rest(), request));
    return writer.written();
}

std::size_t encodeReadPropertyMultipleAckApdu(MutableBytes out, std::uint8_t invokeId,
                                              const ReadPropertyMultipleAck& ack) {
    ByteWriter writer(out);
    writer.add(encodeComplexAckHeader(writer.rest(), ComplexAckHeader{invokeId, kService}));
    // For an empty ACK the nested encoder returns 0, which the writer would take for a failure, so
    // the call is skipped. The APDU is then the header alone, 30 07 0E for invokeId 7.
    if (!ack.results.empty()) {
        writer.add(encodeReadPropertyMultipleAck(writer.rest(), ack));
    }
    return writer.written();
}

}  // namespace bacnet
