// The network layer header (ASHRAE 135 clause 6.2): protocol version,
// control octet and, for traffic that crosses routers, the remote
// destination and source. Network layer messages (router discovery and
// the like) are not application traffic and come back as unsupported.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "standin/bacnet/codec/bytes.h"
#include "standin/bacnet/codec/decoded.h"

namespace bacnet {

constexpr std::uint8_t kBacnetProtocolVersion = 1;
// The longest MAC address of any BACnet data link (LonTalk's seven octets).
constexpr std::size_t kMaxMacLength = 7;

enum class NetworkPriority : std::uint8_t {
    Normal = 0,
    Urgent = 1,
    CriticalEquipment = 2,
    LifeSafety = 3,
};

// A station on another BACnet network: network number and MAC address. An
// empty MAC address as destination means every station of that network.
struct RemoteStation {
    std::uint16_t network = 0;
    std::uint8_t macLength = 0;
    std::array<std::uint8_t, kMaxMacLength> mac{};

    bool operator==(const RemoteStation& other) const {
        return network == other.network && macLength == other.macLength && mac == other.mac;
    }
};

struct Npdu {
    // Set on confirmed requests, so routers know an answer will come back.
    bool expectingReply = false;
    NetworkPriority priority = NetworkPriority::Normal;
    std::optional<RemoteStation> destination;  // DNET, DLEN, DADR
    std::optional<RemoteStation> source;       // SNET, SLEN, SADR
    std::uint8_t hopCount = 255;               // only with a destination
};

std::size_t encodeNpdu(MutableBytes out, const Npdu& npdu);

// The length of the result is the header's; the APDU follows it.
Decoded<Npdu> decodeNpdu(ConstBytes in);

}  // namespace bacnet
