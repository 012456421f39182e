/*
 * Searches the host's interfaces for the IPv4 entry that has `local` and works out the broadcast
 * address from it. The first match settles the result; a failed interface query gives nothing.
 */
#include "standin/sim/broadcast_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <memory>

namespace sim {

namespace {

// Needs an IPv4 address. Host order matches to_uint() and makes the mask arithmetic valid.
std::uint32_t hostOrder(const sockaddr* address) {
    return ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
}

}  // namespace

std::optional<boost::asio::ip::address_v4> directedBroadcastOf(const boost::asio::ip::address_v4& local) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return std::nullopt;
    }
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owned(list, ::freeifaddrs);
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            entry->ifa_netmask == nullptr) {
            continue;
        }
        if (hostOrder(entry->ifa_addr) != local.to_uint()) {
            continue;
        }
        // A /24 mask leaves 255, a /31 leaves 1 and a /32 leaves 0.
        const std::uint32_t hostPart = ~hostOrder(entry->ifa_netmask);
        // A /32 or /31 has no broadcast address: its highest address is a
        // station's own (this one's, or its peer's on a point-to-point
        // link).
        if (hostPart <= 1) {
            return std::nullopt;
        }
        // This value stands only for loopback; other interfaces use the address the system
        // reports, or give nothing.
        std::uint32_t broadcast = local.to_uint() | hostPart;
        if ((entry->ifa_flags & IFF_BROADCAST) != 0 && entry->ifa_broadaddr != nullptr) {
            broadcast = hostOrder(entry->ifa_broadaddr);
        } else if ((entry->ifa_flags & IFF_LOOPBACK) == 0) {
            return std::nullopt;
        }
        // The broadcast would be the very address already given.
        if (broadcast == local.to_uint()) {
            return std::nullopt;
        }
        return boost::asio::ip::address_v4(broadcast);
    }
    return std::nullopt;
}

}  // namespace sim
