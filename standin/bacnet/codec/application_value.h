// One application-tagged value: what a ReadProperty-ACK carries as a
// property value. Each datatype has its own type so that a value keeps the
// tag it came with (an Enumerated is not an Unsigned, though both are
// integers on the wire).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "standin/bacnet/codec/bytes.h"
#include "standin/bacnet/codec/decoded.h"
#include "standin/bacnet/codec/object_id.h"
#include "standin/bacnet/codec/tags.h"

namespace bacnet {

struct Null {
    bool operator==(const Null&) const { return true; }
};

struct Boolean {
    bool value = false;
    bool operator==(const Boolean& other) const { return value == other.value; }
};

struct Unsigned {
    std::uint32_t value = 0;
    bool operator==(const Unsigned& other) const { return value == other.value; }
};

struct Signed {
    std::int32_t value = 0;
    bool operator==(const Signed& other) const { return value == other.value; }
};

// Compared by bit pattern, so that a NaN equals the NaN it was encoded from.
struct Real {
    float value = 0;
    bool operator==(const Real& other) const { return std::memcmp(&value, &other.value, sizeof value) == 0; }
};

struct Double {
    double value = 0;
    bool operator==(const Double& other) const {
        return std::memcmp(&value, &other.value, sizeof value) == 0;
    }
};

struct CharacterString {
    std::string utf8;
    bool operator==(const CharacterString& other) const { return utf8 == other.utf8; }
};

struct Enumerated {
    std::uint32_t value = 0;
    bool operator==(const Enumerated& other) const { return value == other.value; }
};

// Bit 0 first: status flags, the services and object types a device supports.
struct BitString {
    std::vector<bool> bits;
    bool operator==(const BitString& other) const { return bits == other.bits; }
};

using ApplicationValue = std::variant<Null, Boolean, Unsigned, Signed, Real, Double, CharacterString,
                                      Enumerated, ObjectId, BitString>;

std::size_t encodeApplicationValue(MutableBytes out, const ApplicationValue& value);

// The application tag `value` is encoded with.
ApplicationTag applicationTagOf(const ApplicationValue& value);

// Octet strings, dates and times are valid BACnet but come back as
// DecodeError::Unsupported.
Decoded<ApplicationValue> decodeApplicationValue(ConstBytes in);

}  // namespace bacnet
