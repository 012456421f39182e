// BACnetObjectIdentifier: a 10-bit object type and a 22-bit instance packed
// into 32 bits.
#pragma once

#include <cstdint>

#include "host/BACnetEnums.h"

namespace bacnet {

constexpr std::uint32_t kMaxObjectType = 0x3FF;
// All 22 instance bits set, so unpackObjectId can also use it as a mask.
constexpr std::uint32_t kMaxObjectInstance = 0x3FFFFF;

struct ObjectId {
    BACnetObjectType type = OBJECT_ANALOG_INPUT;
    std::uint32_t instance = 0;

    bool operator==(const ObjectId& other) const { return type == other.type && instance == other.instance; }
    bool operator!=(const ObjectId& other) const { return !(*this == other); }
};

inline bool isEncodable(ObjectId id) {
    return id.type <= kMaxObjectType && id.instance <= kMaxObjectInstance;
}

// Requires an id that passes isEncodable: nothing is masked here, and a larger instance would run
// into the type bits. Type 8 with instance 1234 gives 8 << 22 | 1234 = 0x020004D2.
inline std::uint32_t packObjectId(ObjectId id) {
    return (static_cast<std::uint32_t>(id.type) << 22) | id.instance;
}

// Reverses packObjectId: 0x020004D2 yields type 8 and instance 1234.
inline ObjectId unpackObjectId(std::uint32_t packed) {
    return ObjectId{static_cast<BACnetObjectType>(packed >> 22), packed & kMaxObjectInstance};
}

}  // namespace bacnet
