// BACnet tagged encoding (ASHRAE 135 clause 20.2): the tag octet with its
// tag number, class and length/value/type field, the extended tag number
// and length octets, and the primitive contents used by the services of
// this codec. Each primitive is written and read either application-tagged
// (the tag names its datatype) or context-tagged (the tag names its field).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "standin/bacnet/codec/bytes.h"
#include "standin/bacnet/codec/decoded.h"
#include "standin/bacnet/codec/object_id.h"

namespace bacnet {

// Application tag numbers (clause 20.2.1.4).
enum class ApplicationTag : std::uint8_t {
    Null = 0,
    Boolean = 1,
    UnsignedInteger = 2,
    SignedInteger = 3,
    Real = 4,
    Double = 5,
    OctetString = 6,
    CharacterString = 7,
    BitString = 8,
    Enumerated = 9,
    Date = 10,
    Time = 11,
    ObjectIdentifier = 12,
};

// Character sets of a CharacterString (clause 20.2.9); only UTF-8 is handled.
constexpr std::uint8_t kCharacterSetUtf8 = 0;

struct TagId {
    std::uint8_t number = 0;
    bool context = false;

    bool operator==(const TagId& other) const { return number == other.number && context == other.context; }
};

constexpr TagId applicationTag(ApplicationTag tag) {
    return TagId{static_cast<std::uint8_t>(tag), false};
}
constexpr TagId contextTag(std::uint8_t number) {
    return TagId{number, true};
}

enum class TagForm { Primitive, Opening, Closing };

struct Tag {
    TagId id;
    TagForm form = TagForm::Primitive;
    // Length of the contents; for an application Boolean, its value.
    std::uint32_t lengthValueType = 0;
    // Octets of the tag itself, before the contents.
    std::size_t headerLength = 0;

    bool isApplicationBoolean() const {
        return !id.context && id.number == static_cast<std::uint8_t>(ApplicationTag::Boolean);
    }
    // Octets of the tag and its contents.
    std::size_t totalLength() const {
        return headerLength + (form == TagForm::Primitive && !isApplicationBoolean() ? lengthValueType : 0);
    }
};

// Reads one tag header and checks that its contents lie inside `in`; the
// length of the result is the header's.
Decoded<Tag> decodeTag(ConstBytes in);

// True when `in` starts with a primitive tag `id` (a present OPTIONAL field).
bool nextTagIs(ConstBytes in, TagId id);

// Encoders return the octets written, or 0 when the value does not fit in
// `out` or cannot be encoded (an object identifier out of range).
std::size_t encodeOpeningTag(MutableBytes out, std::uint8_t number);
std::size_t encodeClosingTag(MutableBytes out, std::uint8_t number);
std::size_t encodeNull(MutableBytes out, TagId tag = applicationTag(ApplicationTag::Null));
std::size_t encodeBoolean(MutableBytes out, bool value, TagId tag = applicationTag(ApplicationTag::Boolean));
std::size_t encodeUnsigned(MutableBytes out, std::uint32_t value,
                           TagId tag = applicationTag(ApplicationTag::UnsignedInteger));
std::size_t encodeSigned(MutableBytes out, std::int32_t value,
                         TagId tag = applicationTag(ApplicationTag::SignedInteger));
std::size_t encodeEnumerated(MutableBytes out, std::uint32_t value,
                             TagId tag = applicationTag(ApplicationTag::Enumerated));
std::size_t encodeReal(MutableBytes out, float value, TagId tag = applicationTag(ApplicationTag::Real));
std::size_t encodeDouble(MutableBytes out, double value, TagId tag = applicationTag(ApplicationTag::Double));
std::size_t encodeCharacterString(MutableBytes out, std::string_view utf8,
                                  TagId tag = applicationTag(ApplicationTag::CharacterString));
std::size_t encodeObjectId(MutableBytes out, ObjectId id,
                           TagId tag = applicationTag(ApplicationTag::ObjectIdentifier));
// Bit 0 first, as BACnet numbers the bits of a BIT STRING.
std::size_t encodeBitString(MutableBytes out, const std::vector<bool>& bits,
                            TagId tag = applicationTag(ApplicationTag::BitString));

// Decoders expect the tag `tag` at the start of `in` and return the value
// with the length of tag and contents.
Decoded<Tag> decodeOpeningTag(ConstBytes in, std::uint8_t number);
Decoded<Tag> decodeClosingTag(ConstBytes in, std::uint8_t number);
Decoded<std::nullptr_t> decodeNull(ConstBytes in, TagId tag = applicationTag(ApplicationTag::Null));
Decoded<bool> decodeBoolean(ConstBytes in, TagId tag = applicationTag(ApplicationTag::Boolean));
Decoded<std::uint32_t> decodeUnsigned(ConstBytes in,
                                      TagId tag = applicationTag(ApplicationTag::UnsignedInteger));
Decoded<std::int32_t> decodeSigned(ConstBytes in, TagId tag = applicationTag(ApplicationTag::SignedInteger));
Decoded<std::uint32_t> decodeEnumerated(ConstBytes in,
                                        TagId tag = applicationTag(ApplicationTag::Enumerated));
Decoded<float> decodeReal(ConstBytes in, TagId tag = applicationTag(ApplicationTag::Real));
Decoded<double> decodeDouble(ConstBytes in, TagId tag = applicationTag(ApplicationTag::Double));
Decoded<std::string> decodeCharacterString(ConstBytes in,
                                           TagId tag = applicationTag(ApplicationTag::CharacterString));
Decoded<ObjectId> decodeObjectId(ConstBytes in, TagId tag = applicationTag(ApplicationTag::ObjectIdentifier));
Decoded<std::vector<bool>> decodeBitString(ConstBytes in,
                                           TagId tag = applicationTag(ApplicationTag::BitString));

}  // namespace bacnet
