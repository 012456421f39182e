/*
 * Turns an ApplicationValue into its tagged bytes and back. Going out, the alternative held by the
 * variant picks the encoder; coming in, the tag number picks the decoder, and the result goes into
 * the matching alternative, so a value keeps its datatype through both directions. Nothing here
 * holds state. A datatype added to the variant needs a branch in both visitors and a case in the
 * decoder's switch.
 */
#include "standin/bacnet/codec/application_value.h"

#include <type_traits>

#include "standin/bacnet/codec/tags.h"

namespace bacnet {

namespace {

// The caller names Wrapper because the raw type cannot tell the datatypes apart: Unsigned and
// Enumerated both hold a std::uint32_t. The length passes through unchanged, and a failure keeps
// its error code.
template <typename Wrapper, typename Raw>
Decoded<ApplicationValue> wrap(const Decoded<Raw>& raw) {
    if (!raw) {
        return raw.failure();
    }
    return Decoded<ApplicationValue>(Wrapper{raw.value()}, raw.length());
}

}  // namespace

std::size_t encodeApplicationValue(MutableBytes out, const ApplicationValue& value) {
    return std::visit(
        [out](const auto& item) -> std::size_t {
            using Item = std::decay_t<decltype(item)>;
            // The branches that do not match are discarded at compile time, so item.value may be
            // named below although Null, CharacterString and BitString have no such member.
            if constexpr (std::is_same_v<Item, Null>) {
                return encodeNull(out);
            } else if constexpr (std::is_same_v<Item, Boolean>) {
                return encodeBoolean(out, item.value);
            } else if constexpr (std::is_same_v<Item, Unsigned>) {
                return encodeUnsigned(out, item.value);
            } else if constexpr (std::is_same_v<Item, Signed>) {
                return encodeSigned(out, item.value);
            } else if constexpr (std::is_same_v<Item, Real>) {
                return encodeReal(out, item.value);
            } else if constexpr (std::is_same_v<Item, Double>) {
                return encodeDouble(out, item.value);
            } else if constexpr (std::is_same_v<Item, CharacterString>) {
                return encodeCharacterString(out, item.utf8);
            } else if constexpr (std::is_same_v<Item, Enumerated>) {
                return encodeEnumerated(out, item.value);
            } else if constexpr (std::is_same_v<Item, BitString>) {
                return encodeBitString(out, item.bits);
            } else {
                return encodeObjectId(out, item);
            }
        },
        value);
}

ApplicationTag applicationTagOf(const ApplicationValue& value) {
    return std::visit(
        [](const auto& item) {
            using Item = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<Item, Null>) {
                return ApplicationTag::Null;
            } else if constexpr (std::is_same_v<Item, Boolean>) {
                return ApplicationTag::Boolean;
            } else if constexpr (std::is_same_v<Item, Unsigned>) {
                return ApplicationTag::UnsignedInteger;
            } else if constexpr (std::is_same_v<Item, Signed>) {
                return ApplicationTag::SignedInteger;
            } else if constexpr (std::is_same_v<Item, Real>) {
                return ApplicationTag::Real;
            } else if constexpr (std::is_same_v<Item, Double>) {
                return ApplicationTag::Double;
            } else if constexpr (std::is_same_v<Item, CharacterString>) {
                return ApplicationTag::CharacterString;
            } else if constexpr (std::is_same_v<Item, Enumerated>) {
                return ApplicationTag::Enumerated;
            } else if constexpr (std::is_same_v<Item, BitString>) {
                return ApplicationTag::BitString;
            } else {
                // Stops the build when the variant gains an alternative without a branch above,
                // which would otherwise be reported as an object identifier.
                static_assert(std::is_same_v<Item, ObjectId>, "every datatype has its tag");
                return ApplicationTag::ObjectIdentifier;
            }
        },
        value);
}

// Bytes after the value are not an error here: the result's length tells the caller where the next
// item starts.
Decoded<ApplicationValue> decodeApplicationValue(ConstBytes in) {
    const auto tag = decodeTag(in);
    if (!tag) {
        return tag.failure();
    }
    // The switch looks at the number alone, so context tags must be turned away first: context tag
    // 2 would otherwise be read as an Unsigned, whose application tag is also 2.
    if (tag.value().id.context || tag.value().form != TagForm::Primitive) {
        return fail(DecodeError::UnexpectedTag);
    }
    // The tag was only peeked at: each decoder gets `in` from its start and reads the tag again,
    // so its length covers the tag as well.
    switch (static_cast<ApplicationTag>(tag.value().id.number)) {
        case ApplicationTag::Null: {
            const auto null = decodeNull(in);
            if (!null) {
                return null.failure();
            }
            return Decoded<ApplicationValue>(ApplicationValue{Null{}}, null.length());
        }
        case ApplicationTag::Boolean:
            return wrap<Boolean>(decodeBoolean(in));
        case ApplicationTag::UnsignedInteger:
            return wrap<Unsigned>(decodeUnsigned(in));
        case ApplicationTag::SignedInteger:
            return wrap<Signed>(decodeSigned(in));
        case ApplicationTag::Real:
            return wrap<Real>(decodeReal(in));
        case ApplicationTag::Double:
            return wrap<Double>(decodeDouble(in));
        case ApplicationTag::CharacterString:
            return wrap<CharacterString>(decodeCharacterString(in));
        case ApplicationTag::Enumerated:
            return wrap<Enumerated>(decodeEnumerated(in));
        case ApplicationTag::ObjectIdentifier:
            return wrap<ObjectId>(decodeObjectId(in));
        case ApplicationTag::BitString:
            return wrap<BitString>(decodeBitString(in));
        default:
            // The failure has length 0, so a caller cannot step over such a value to reach the
            // next one.
            return fail(DecodeError::Unsupported);
    }
}

}  // namespace bacnet
