/*
 * Works out broadcast addresses from the system's interface list. Both public functions go through
 * broadcastInterfaces(), which asks the system anew on each call, so a changed interface shows at
 * the next call. Addresses are compared in host byte order throughout.
 */
#include "standin/bacnet/local_interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <memory>

namespace standin {
namespace {

struct InterfaceAddress {
    std::uint32_t address;
    std::uint32_t broadcast;
};

std::uint32_t hostOrder(const sockaddr* address) {
    return ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
}

std::vector<InterfaceAddress> broadcastInterfaces() {
    ifaddrs* list = nullptr;
    // A failure reads as having no interfaces: directedBroadcasts() is then empty and
    // isBroadcastAddress() knows only 255.255.255.255.
    if (getifaddrs(&list) != 0) return {};
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, &freeifaddrs);
    std::vector<InterfaceAddress> found;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        const unsigned flags = entry->ifa_flags;
        // The null test comes first because an entry may have no address, and the family test
        // ensures that hostOrder() casts only IPv4 addresses.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            entry->ifa_broadaddr == nullptr || (flags & IFF_UP) == 0 || (flags & IFF_LOOPBACK) != 0 ||
            (flags & IFF_BROADCAST) == 0) {
            continue;
        }
        found.push_back({hostOrder(entry->ifa_addr), hostOrder(entry->ifa_broadaddr)});
    }
    return found;
}

}  // namespace

std::vector<std::uint32_t> directedBroadcasts(std::uint32_t boundAddress) {
    std::vector<std::uint32_t> addresses;
    for (const InterfaceAddress& interface : broadcastInterfaces()) {
        const bool reached = boundAddress == INADDR_ANY || boundAddress == interface.address;
        if (reached &&
            std::find(addresses.begin(), addresses.end(), interface.broadcast) == addresses.end()) {
            addresses.push_back(interface.broadcast);
        }
    }
    return addresses;
}

bool isBroadcastAddress(std::uint32_t address) {
    if (address == INADDR_BROADCAST) return true;
    const auto interfaces = broadcastInterfaces();
    return std::any_of(interfaces.begin(), interfaces.end(), [address](const InterfaceAddress& interface) {
        return interface.broadcast == address;
    });
}

}  // namespace standin
