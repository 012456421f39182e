// A property's value as ReadProperty, ReadPropertyMultiple and
// WriteProperty carry it: the application-tagged values between an
// opening and a closing context tag. Most properties hold one value; an
// array read whole or a list holds one per element, and an empty list none.
// Constructed elements (a BACnetAddressBinding, say) are refused as
// unsupported: no object of this codec's users has them filled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "standin/bacnet/codec/application_value.h"
#include "standin/bacnet/codec/bytes.h"
#include "standin/bacnet/codec/decoded.h"

namespace bacnet {

using PropertyValue = std::vector<ApplicationValue>;

// The `count` values at `values`, bracketed by context tag `tagNumber`.
std::size_t encodePropertyValue(MutableBytes out, std::uint8_t tagNumber, const ApplicationValue* values,
                                std::size_t count);
inline std::size_t encodePropertyValue(MutableBytes out, std::uint8_t tagNumber, const PropertyValue& value) {
    return encodePropertyValue(out, tagNumber, value.data(), value.size());
}

// Expects the opening tag `tagNumber` at the start of `in`; the length of
// the result runs to the end of the closing tag.
Decoded<PropertyValue> decodePropertyValue(ConstBytes in, std::uint8_t tagNumber);

}  // namespace bacnet
