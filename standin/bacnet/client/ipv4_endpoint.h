// An IPv4 address and UDP port: where a BACnet/IP datagram goes to or came
// from, and the text form ("192.168.1.20:47808") of the host's configuration.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

// 127.0.0.1, in the host byte order of Ipv4Endpoint::address.
constexpr std::uint32_t kLoopbackAddress = 0x7F000001;

struct Ipv4Endpoint {
    std::uint32_t address = 0;  // host byte order: 127.0.0.1 is 0x7F000001
    std::uint16_t port = 0;

    bool operator==(const Ipv4Endpoint& other) const {
        return address == other.address && port == other.port;
    }
    bool operator!=(const Ipv4Endpoint& other) const { return !(*this == other); }
};

// "IPv4" or "IPv4:PORT" in dotted decimal; `defaultPort` when the port is
// left out. Nothing when the text is anything else (a host name, a port
// beyond 65535, spaces, leading zeros).
std::optional<Ipv4Endpoint> parseIpv4Endpoint(std::string_view text, std::uint16_t defaultPort);

// "IPv4:PORT".
std::string toString(const Ipv4Endpoint& endpoint);

// The equipment a device talks to must be one station: not the wildcard
// address, not a broadcast or multicast address, not port 0.
bool isUnicastPeer(const Ipv4Endpoint& endpoint);

}  // namespace standin
