/*
 * Writes and reads a property's value as a run of application-tagged elements inside a pair of
 * context tags. The encoder works on a pointer and a count, so a lone value and a vector take the
 * same path. The decoder looks at each tag to tell another element from the end of the run.
 */
#include "standin/bacnet/codec/property_value.h"

#include <utility>

#include "standin/bacnet/codec/tags.h"

namespace bacnet {

std::size_t encodePropertyValue(MutableBytes out, std::uint8_t tagNumber, const ApplicationValue* values,
                                std::size_t count) {
    ByteWriter writer(out);
    writer.add(encodeOpeningTag(writer.rest(), tagNumber));
    // A count of 0 leaves the two brackets alone, 3E 3F for tag 3, which is how an empty list
    // travels.
    for (std::size_t i = 0; i < count; ++i) {
        writer.add(encodeApplicationValue(writer.rest(), values[i]));
    }
    writer.add(encodeClosingTag(writer.rest(), tagNumber));
    return writer.written();
}

Decoded<PropertyValue> decodePropertyValue(ConstBytes in, std::uint8_t tagNumber) {
    const auto opening = decodeOpeningTag(in, tagNumber);
    if (!opening) {
        return opening.failure();
    }
    std::size_t used = opening.length();
    PropertyValue value;
    // Every value takes at least one octet, so the loop ends with the data.
    for (;;) {
        const ConstBytes rest = in.from(used);
        // Only a look ahead: `used` stays put, because decodeApplicationValue reads the same tag
        // again.
        const auto tag = decodeTag(rest);
        if (!tag) {
            return tag.failure();
        }
        if (tag.value().id.context) {
            if (tag.value().form != TagForm::Closing) {
                return fail(DecodeError::Unsupported);
            }
            // A closing tag of another number does not match the bracket opened above, so the run
            // cannot end here.
            if (tag.value().id.number != tagNumber) {
                return fail(DecodeError::UnexpectedTag);
            }
            used += tag.length();
            return Decoded<PropertyValue>(std::move(value), used);
        }
        const auto element = decodeApplicationValue(rest);
        if (!element) {
            return element.failure();
        }
        value.push_back(element.value());
        used += element.length();
    }
}

}  // namespace bacnet
