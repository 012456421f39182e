// The APDU type in the high nibble of an APDU's first octet (clause 20.1).
#pragma once

#include <cstdint>

namespace bacnet {

enum class PduType : std::uint8_t {
    ConfirmedRequest = 0,
    UnconfirmedRequest = 1,
    SimpleAck = 2,
    ComplexAck = 3,
    SegmentAck = 4,
    Error = 5,
    Reject = 6,
    Abort = 7,
};

// BACnetConfirmedServiceChoice values of the services this codec carries.
enum class ConfirmedService : std::uint8_t {
    ReadProperty = 12,
    ReadPropertyMultiple = 14,
    WriteProperty = 15,
};

// BACnetUnconfirmedServiceChoice values of the services this codec carries.
enum class UnconfirmedService : std::uint8_t {
    IAm = 0,
    WhoIs = 8,
};

constexpr std::uint8_t pduTypeOctet(PduType type) {
    return static_cast<std::uint8_t>(static_cast<std::uint8_t>(type) << 4);
}
constexpr PduType pduTypeOf(std::uint8_t firstOctet) {
    return static_cast<PduType>(firstOctet >> 4);
}

}  // namespace bacnet
