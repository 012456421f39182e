/*
 * Gives each decoding error a short fixed text; the strings are literals, so the caller never
 * frees them.
 */
#include "standin/bacnet/codec/decoded.h"

namespace bacnet {

const char* describe(DecodeError error) {
    switch (error) {
        case DecodeError::Truncated:
            return "truncated";
        case DecodeError::InvalidTag:
            return "invalid tag";
        case DecodeError::UnexpectedTag:
            return "unexpected tag";
        case DecodeError::OutOfRange:
            return "value out of range";
        case DecodeError::Malformed:
            return "malformed";
        case DecodeError::Unsupported:
            return "unsupported";
    }
    // Reached only by a value outside the enumeration; without a default label, compilers can warn
    // about an unhandled enumerator.
    return "unknown decode error";
}

}  // namespace bacnet
