/*
 * Turns BACnet values into tagged octets and back, with no state kept between calls. On the way
 * out an encoder works out its contents and writeTagHeader puts the tag in front of them through a
 * ByteWriter. On the way in decodeTag parses the header and checks that the contents fit the
 * input, then the typed decoder compares the tag with the one it expects before it interprets the
 * octets. Callers move through a message by adding up the lengths that come back, so each result
 * must count exactly the octets it used.
 */
#include "standin/bacnet/codec/tags.h"

#include <cstring>
#include <utility>

namespace bacnet {

namespace {

// The first octet of a tag holds the tag number in its high four bits, the class in this bit and
// the length/value/type in its low three bits.
constexpr std::uint8_t kContextClassBit = 0x08;
// In the four number bits this value means that the number follows in an octet of its own, so tag
// numbers from 15 up take two octets.
constexpr std::uint8_t kExtendedTagNumber = 0x0F;
constexpr std::uint8_t kReservedTagNumber = 0xFF;
// Lengths 0 to 4 fit in the three low bits. The remaining values 5, 6 and 7 are taken by the
// extended length, the opening tag and the closing tag.
constexpr std::uint8_t kLargestInlineLength = 4;
constexpr std::uint8_t kExtendedLength = 5;
constexpr std::uint8_t kOpeningTagLvt = 6;
constexpr std::uint8_t kClosingTagLvt = 7;
// 254 and 255 in the first length octet announce a two or four octet length, which leaves 253 as
// the largest length that octet can hold itself.
constexpr std::uint8_t kLargestOneOctetLength = 253;
constexpr std::uint8_t kTwoOctetLength = 254;
constexpr std::uint8_t kFourOctetLength = 255;

// Writes the tag without its contents. Context tag 1 with two octets of contents gives 0x10 | 0x08
// | 2 = 0x1A. Context tag 20 with 300 octets gives 0xFD, 0x14, 0xFE, 0x01, 0x2C. For an
// application Boolean the caller passes the value, 0 or 1, in place of a length.
void writeTagHeader(ByteWriter& writer, TagId id, TagForm form, std::uint32_t lengthValueType) {
    const bool extendedNumber = id.number >= kExtendedTagNumber;
    std::uint8_t first = static_cast<std::uint8_t>((extendedNumber ? kExtendedTagNumber : id.number) << 4);
    if (id.context) {
        first |= kContextClassBit;
    }
    if (form == TagForm::Opening) {
        first |= kOpeningTagLvt;
    } else if (form == TagForm::Closing) {
        first |= kClosingTagLvt;
    } else {
        first |= lengthValueType <= kLargestInlineLength ? static_cast<std::uint8_t>(lengthValueType)
                                                         : kExtendedLength;
    }
    writer.put(first);
    // The extended number has to come before any length octets, because decodeTag reads them in
    // that order.
    if (extendedNumber) {
        writer.put(id.number);
    }
    // Opening and closing tags carry no length, and a short length is already in the first octet.
    if (form != TagForm::Primitive || lengthValueType <= kLargestInlineLength) {
        return;
    }
    if (lengthValueType <= kLargestOneOctetLength) {
        writer.put(static_cast<std::uint8_t>(lengthValueType));
    } else if (lengthValueType <= 0xFFFF) {
        writer.put(kTwoOctetLength);
        writer.putBigEndian(lengthValueType, 2);
    } else {
        writer.put(kFourOctetLength);
        writer.putBigEndian(lengthValueType, 4);
    }
}

// For contents that are already laid out in a small buffer. Character strings and bit strings
// write their header themselves, since their contents start with an extra octet that counts
// towards the length.
std::size_t encodePrimitive(MutableBytes out, TagId tag, ConstBytes contents) {
    ByteWriter writer(out);
    writeTagHeader(writer, tag, TagForm::Primitive, static_cast<std::uint32_t>(contents.size));
    writer.putBytes(contents);
    return writer.written();
}

// Big-endian in the fewest octets that hold `value` (at least one).
std::size_t encodeMinimalOctets(MutableBytes out, TagId tag, std::uint32_t value, std::size_t octets) {
    // Room for four octets, so `octets` must not exceed 4. The caller picks the count: 0x1234 in
    // two octets shifts by 8 and then by 0, giving 0x12, 0x34.
    std::uint8_t contents[4];
    for (std::size_t i = 0; i < octets; ++i) {
        contents[i] = static_cast<std::uint8_t>(value >> (8 * (octets - 1 - i)));
    }
    return encodePrimitive(out, tag, ConstBytes{contents, octets});
}

// Zero still takes one octet, since decodeUnsigned refuses empty contents.
std::size_t unsignedOctets(std::uint32_t value) {
    if (value <= 0xFF) {
        return 1;
    }
    if (value <= 0xFFFF) {
        return 2;
    }
    if (value <= 0xFFFFFF) {
        return 3;
    }
    return 4;
}

// The top bit of the first octet is the sign, so the limits are half those of the unsigned case.
// 200 needs two octets, 0x00 0xC8, because 0xC8 alone would read back as -56, while -128 fits in
// one as 0x80.
std::size_t signedOctets(std::int32_t value) {
    if (value >= -0x80 && value <= 0x7F) {
        return 1;
    }
    if (value >= -0x8000 && value <= 0x7FFF) {
        return 2;
    }
    if (value >= -0x800000 && value <= 0x7FFFFF) {
        return 3;
    }
    return 4;
}

// The contents of the primitive tag `expected` at the start of `in`; the
// length of the result covers tag and contents.
Decoded<ConstBytes> decodeContents(ConstBytes in, TagId expected) {
    const auto tag = decodeTag(in);
    if (!tag) {
        return tag.failure();
    }
    // Class and number must both match: context tag 2 is not accepted where application tag 2 is
    // expected.
    if (!(tag.value().id == expected) || tag.value().form != TagForm::Primitive) {
        return fail(DecodeError::UnexpectedTag);
    }
    // decodeTag has already checked this length against the input. decodeBoolean deals with an
    // application Boolean before it gets here, since the field then holds a value and not a
    // length.
    const ConstBytes contents = in.from(tag.value().headerLength).first(tag.value().lengthValueType);
    return Decoded<ConstBytes>(contents, tag.value().totalLength());
}

// Checks a single bracket. The result covers just the tag, so the caller goes on with what is
// inside, and has to look for the matching closing tag itself.
Decoded<Tag> decodeBracket(ConstBytes in, std::uint8_t number, TagForm form) {
    auto tag = decodeTag(in);
    if (!tag) {
        return tag;
    }
    if (!(tag.value().id == contextTag(number)) || tag.value().form != form) {
        return fail(DecodeError::UnexpectedTag);
    }
    return tag;
}

}  // namespace

Decoded<Tag> decodeTag(ConstBytes in) {
    if (in.empty()) {
        return fail(DecodeError::Truncated);
    }
    const std::uint8_t first = in[0];
    std::size_t position = 1;
    Tag tag;
    // The class must be known before the low bits are read, as their meaning depends on it below.
    tag.id.context = (first & kContextClassBit) != 0;
    tag.id.number = first >> 4;
    if (tag.id.number == kExtendedTagNumber) {
        if (in.size < 2) {
            return fail(DecodeError::Truncated);
        }
        tag.id.number = in[1];
        if (tag.id.number == kReservedTagNumber) {
            return fail(DecodeError::InvalidTag);
        }
        position = 2;
    }
    const std::uint8_t lvt = first & 0x07;
    if (lvt == kOpeningTagLvt || lvt == kClosingTagLvt) {
        // Only context tags bracket constructed data.
        if (!tag.id.context) {
            return fail(DecodeError::InvalidTag);
        }
        tag.form = lvt == kOpeningTagLvt ? TagForm::Opening : TagForm::Closing;
        tag.headerLength = position;
        return Decoded<Tag>(tag, position);
    }
    // This must come before the extended length and the bounds check: the low bits are the value
    // here, and no contents follow. Anything but 0 or 1 is refused.
    if (tag.isApplicationBoolean()) {
        if (lvt > 1) {
            return fail(DecodeError::InvalidTag);
        }
        tag.lengthValueType = lvt;
        tag.headerLength = position;
        return Decoded<Tag>(tag, position);
    }
    std::uint32_t length = lvt;
    if (lvt == kExtendedLength) {
        if (in.size <= position) {
            return fail(DecodeError::Truncated);
        }
        const std::uint8_t marker = in[position++];
        // Zero stands for "no marker", in which case the octet is the length itself. The octets
        // 0xFE, 0x01, 0x2C give two length octets and a length of 300. A length written in a
        // longer form than it needs is accepted.
        const std::size_t octets = marker == kTwoOctetLength ? 2 : marker == kFourOctetLength ? 4 : 0;
        if (octets == 0) {
            length = marker;
        } else {
            // `position` never exceeds `in.size` at this point, so the subtraction cannot wrap.
            if (in.size - position < octets) {
                return fail(DecodeError::Truncated);
            }
            length = readBigEndian(in.from(position), octets);
            position += octets;
        }
    }
    // Written as a subtraction because `position + length` could overflow a 32-bit size_t when the
    // peer sends a length near 0xFFFFFFFF.
    if (length > in.size - position) {
        return fail(DecodeError::Truncated);
    }
    tag.lengthValueType = length;
    tag.headerLength = position;
    return Decoded<Tag>(tag, position);
}

// Looks ahead without consuming anything. Empty or undecodable input counts as "not this tag", so
// the error surfaces when the caller decodes the field that comes next.
bool nextTagIs(ConstBytes in, TagId id) {
    const auto tag = decodeTag(in);
    return tag && tag.value().id == id && tag.value().form == TagForm::Primitive;
}

std::size_t encodeOpeningTag(MutableBytes out, std::uint8_t number) {
    ByteWriter writer(out);
    writeTagHeader(writer, contextTag(number), TagForm::Opening, 0);
    return writer.written();
}

std::size_t encodeClosingTag(MutableBytes out, std::uint8_t number) {
    ByteWriter writer(out);
    writeTagHeader(writer, contextTag(number), TagForm::Closing, 0);
    return writer.written();
}

// The tag with length 0 is the whole encoding: 0x00 for an application Null, 0x28 under context
// tag 2.
std::size_t encodeNull(MutableBytes out, TagId tag) {
    return encodePrimitive(out, tag, ConstBytes{});
}

std::size_t encodeBoolean(MutableBytes out, bool value, TagId tag) {
    if (!tag.context && tag.number == static_cast<std::uint8_t>(ApplicationTag::Boolean)) {
        // An application Boolean carries its value in the tag itself.
        ByteWriter writer(out);
        writeTagHeader(writer, tag, TagForm::Primitive, value ? 1 : 0);
        return writer.written();
    }
    // Under a context tag the low bits are a real length again, so the value needs an octet of
    // contents. True is 0x11 application-tagged, but 0x19 0x01 under context tag 1.
    const std::uint8_t contents = value ? 1 : 0;
    return encodePrimitive(out, tag, ConstBytes{&contents, 1});
}

std::size_t encodeUnsigned(MutableBytes out, std::uint32_t value, TagId tag) {
    return encodeMinimalOctets(out, tag, value, unsignedOctets(value));
}

std::size_t encodeSigned(MutableBytes out, std::int32_t value, TagId tag) {
    // The cast keeps the two's complement bits and the octet count drops the repeated sign octets:
    // -2 is 0xFFFFFFFE and goes out as 0x31 0xFE.
    return encodeMinimalOctets(out, tag, static_cast<std::uint32_t>(value), signedOctets(value));
}

std::size_t encodeEnumerated(MutableBytes out, std::uint32_t value, TagId tag) {
    return encodeUnsigned(out, value, tag);
}

std::size_t encodeReal(MutableBytes out, float value, TagId tag) {
    std::uint32_t bits;
    // Copies the bit pattern, where a cast would convert the number. 1.0 becomes 0x3F800000, and
    // all four octets are sent even when leading ones are zero, as decodeReal requires.
    std::memcpy(&bits, &value, sizeof bits);
    return encodeMinimalOctets(out, tag, bits, 4);
}

std::size_t encodeDouble(MutableBytes out, double value, TagId tag) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // encodeMinimalOctets handles 32 bits at most, so the eight octets are laid out here. Eight
    // exceeds the inline limit, hence an application Double starts with 0x55 0x08.
    std::uint8_t contents[8];
    for (std::size_t i = 0; i < 8; ++i) {
        contents[i] = static_cast<std::uint8_t>(bits >> (8 * (7 - i)));
    }
    return encodePrimitive(out, tag, ConstBytes{contents, sizeof contents});
}

std::size_t encodeCharacterString(MutableBytes out, std::string_view utf8, TagId tag) {
    // One octet is added for the character set, and the sum must still fit 32 bits. "AB" goes out
    // as 0x73 0x00 0x41 0x42.
    if (utf8.size() >= 0xFFFFFFFFu) {
        return 0;
    }
    ByteWriter writer(out);
    writeTagHeader(writer, tag, TagForm::Primitive, static_cast<std::uint32_t>(utf8.size() + 1));
    writer.put(kCharacterSetUtf8);
    writer.putBytes(ConstBytes{reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size()});
    return writer.written();
}

std::size_t encodeObjectId(MutableBytes out, ObjectId id, TagId tag) {
    // Checked before packing, so that an instance or type that is too large is refused instead of
    // spilling into the other field.
    if (!isEncodable(id)) {
        return 0;
    }
    return encodeMinimalOctets(out, tag, packObjectId(id), 4);
}

// The contents are the number of unused bits in the last octet, then the
// bits, the first in the most significant bit of the first octet (clause
// 20.2.10).
std::size_t encodeBitString(MutableBytes out, const std::vector<bool>& bits, TagId tag) {
    // Rounds up: 10 bits take 2 octets with 6 bits unused. An empty string takes none, which
    // leaves the count of unused bits, 0, as its sole contents.
    const std::size_t octets = (bits.size() + 7) / 8;
    if (octets >= 0xFFFFFFFFu) {
        return 0;
    }
    ByteWriter writer(out);
    writeTagHeader(writer, tag, TagForm::Primitive, static_cast<std::uint32_t>(octets + 1));
    writer.put(static_cast<std::uint8_t>(octets * 8 - bits.size()));  // unused bits
    for (std::size_t octet = 0; octet < octets; ++octet) {
        std::uint8_t value = 0;
        for (std::size_t bit = 0; bit < 8; ++bit) {
            const std::size_t index = octet * 8 + bit;
            // Positions past the end stay zero, so the unused bits go out as zeros.
            if (index < bits.size() && bits[index]) {
                value |= static_cast<std::uint8_t>(0x80 >> bit);
            }
        }
        writer.put(value);
    }
    return writer.written();
}

Decoded<Tag> decodeOpeningTag(ConstBytes in, std::uint8_t number) {
    return decodeBracket(in, number, TagForm::Opening);
}

Decoded<Tag> decodeClosingTag(ConstBytes in, std::uint8_t number) {
    return decodeBracket(in, number, TagForm::Closing);
}

Decoded<std::nullptr_t> decodeNull(ConstBytes in, TagId tag) {
    const auto contents = decodeContents(in, tag);
    if (!contents) {
        return contents.failure();
    }
    if (!contents.value().empty()) {
        return fail(DecodeError::Malformed);
    }
    return Decoded<std::nullptr_t>(nullptr, contents.length());
}

Decoded<bool> decodeBoolean(ConstBytes in, TagId tag) {
    const auto header = decodeTag(in);
    if (!header) {
        return header.failure();
    }
    if (header.value().isApplicationBoolean() && tag == applicationTag(ApplicationTag::Boolean)) {
        return Decoded<bool>(header.value().lengthValueType == 1, header.length());
    }
    // Reached for a context-tagged Boolean and also for a wrong tag, which decodeContents reports.
    const auto contents = decodeContents(in, tag);
    if (!contents) {
        return contents.failure();
    }
    if (contents.value().size != 1 || contents.value()[0] > 1) {
        return fail(DecodeError::Malformed);
    }
    return Decoded<bool>(contents.value()[0] == 1, contents.length());
}

Decoded<std::uint32_t> decodeUnsigned(ConstBytes in, TagId tag) {
    const auto contents = decodeContents(in, tag);
    if (!contents) {
        return contents.failure();
    }
    const ConstBytes octets = contents.value();
    if (octets.empty()) {
        return fail(DecodeError::Malformed);
    }
    // The count decides, not the value: five octets are refused even when the first is zero.
    if (octets.size > 4) {
        return fail(DecodeError::OutOfRange);
    }
    return Decoded<std::uint32_t>(readBigEndian(octets, octets.size), contents.length());
}

Decoded<std::int32_t> decodeSigned(ConstBytes in, TagId tag) {
    const auto contents = decodeContents(in, tag);
    if (!contents) {
        return contents.failure();
    }
    const ConstBytes octets = contents.value();
    if (octets.empty()) {
        return fail(DecodeError::Malformed);
    }
    if (octets.size > 4) {
        return fail(DecodeError::OutOfRange);
    }
    // Sign-extend from the first octet, then shift in the rest.
    std::uint32_t bits = (octets[0] & 0x80) ? 0xFFFFFFFFu : 0;
    // For the single octet 0xFE the start value 0xFFFFFFFF becomes 0xFFFFFFFE, which is -2. With
    // four octets the start value is shifted out completely.
    for (std::size_t i = 0; i < octets.size; ++i) {
        bits = (bits << 8) | octets[i];
    }
    return Decoded<std::int32_t>(static_cast<std::int32_t>(bits), contents.length());
}

Decoded<std::uint32_t> decodeEnumerated(ConstBytes in, TagId tag) {
    return decodeUnsigned(in, tag);
}

Decoded<float> decodeReal(ConstBytes in, TagId tag) {
    const auto contents = decodeContents(in, tag);
    if (!contents) {
        return contents.failure();
    }
    if (contents.value().size != 4) {
        return fail(DecodeError::Malformed);
    }
    const std::uint32_t bits = readBigEndian(contents.value(), 4);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return Decoded<float>(value, contents.length());
}

Decoded<double> decodeDouble(ConstBytes in, TagId tag) {
    const auto contents = decodeContents(in, tag);
    if (!contents) {
        return contents.failure();
    }
    if (contents.value().size != 8) {
        return fail(DecodeError::Malformed);
    }
    // The first four octets are the high half. They are widened before the shift, since a 32-bit
    // value cannot be shifted by 32.
    const std::uint64_t bits = (static_cast<std::uint64_t>(readBigEndian(contents.value(), 4)) << 32) |
                               readBigEndian(contents.value().from(4), 4);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return Decoded<double>(value, contents.length());
}

Decoded<std::string> decodeCharacterString(ConstBytes in, TagId tag) {
    const auto contents = decodeContents(in, tag);
    if (!contents) {
        return contents.failure();
    }
    const ConstBytes octets = contents.value();
    if (octets.empty()) {
        return fail(DecodeError::Malformed);
    }
    // Another character set is well-formed input that this codec does not read, hence Unsupported
    // and not Malformed.
    if (octets[0] != kCharacterSetUtf8) {
        return fail(DecodeError::Unsupported);
    }
    // May be empty, which gives an empty string. The result is a copy and does not depend on the
    // input buffer.
    const ConstBytes text = octets.from(1);
    return Decoded<std::string>(std::string(reinterpret_cast<const char*>(text.data), text.size),
                                contents.length());
}

Decoded<ObjectId> decodeObjectId(ConstBytes in, TagId tag) {
    const auto contents = decodeContents(in, tag);
    if (!contents) {
        return contents.failure();
    }
    if (contents.value().size != 4) {
        return fail(DecodeError::Malformed);
    }
    return Decoded<ObjectId>(unpackObjectId(readBigEndian(contents.value(), 4)), contents.length());
}

Decoded<std::vector<bool>> decodeBitString(ConstBytes in, TagId tag) {
    const auto contents = decodeContents(in, tag);
    if (!contents) {
        return contents.failure();
    }
    const ConstBytes octets = contents.value();
    if (octets.empty()) {
        return fail(DecodeError::Malformed);
    }
    const std::uint8_t unused = octets[0];
    // An empty bit string has no octet to leave bits unused in.
    if (unused > 7 || (octets.size == 1 && unused != 0)) {
        return fail(DecodeError::Malformed);
    }
    // Cannot wrap, because unused bits were refused above when no octet follows. Contents 0x06
    // 0xAA 0xC0 give (3 - 1) * 8 - 6 = 10 bits.
    const std::size_t count = (octets.size - 1) * 8 - unused;
    std::vector<bool> bits(count);
    for (std::size_t index = 0; index < count; ++index) {
        // The 1 skips the count octet. Bit 9 is found in octets[2] under the mask 0x80 >> 1 =
        // 0x40. The unused bits are never looked at.
        bits[index] = (octets[1 + index / 8] & (0x80 >> (index % 8))) != 0;
    }
    return Decoded<std::vector<bool>>(std::move(bits), contents.length());
}

}  // namespace bacnet
