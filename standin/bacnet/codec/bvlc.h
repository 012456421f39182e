// BACnet Virtual Link Control (ASHRAE 135 Annex J): the four octets in
// front of every BACnet/IP datagram. Only the two functions that carry an
// NPDU straight from its sender are handled; BBMD and foreign-device
// traffic is refused as unsupported.
#pragma once

#include <cstddef>
#include <cstdint>

#include "standin/bacnet/codec/bytes.h"
#include "standin/bacnet/codec/decoded.h"

namespace bacnet {

constexpr std::uint8_t kBvlcTypeBacnetIp = 0x81;
constexpr std::size_t kBvlcHeaderLength = 4;
// The standard UDP port of BACnet/IP, 0xBAC0.
constexpr std::uint16_t kBacnetIpDefaultPort = 47808;

enum class BvlcFunction : std::uint8_t {
    OriginalUnicastNpdu = 0x0A,
    OriginalBroadcastNpdu = 0x0B,
};

struct Bvlc {
    BvlcFunction function = BvlcFunction::OriginalUnicastNpdu;
    // The NPDU that follows the header, up to the end of the datagram.
    ConstBytes npdu;
};

// Writes the header of a datagram whose NPDU is `npduLength` octets long.
std::size_t encodeBvlcHeader(MutableBytes out, BvlcFunction function, std::size_t npduLength);

// The BVLC length field must match the datagram's size exactly: a shorter
// datagram was cut on the way, a longer one carries bytes nobody accounts for.
Decoded<Bvlc> decodeBvlc(ConstBytes datagram);

}  // namespace bacnet
