/*
 * Chooses the one directed broadcast address a Who-Is goes to, and recognizes broadcast addresses.
 * Each public call takes a new snapshot of the system's IPv4 addresses, so a change of interfaces
 * shows at the next call. An interface name decides first, then a specific bound address, then the
 * default route, and last a lone broadcast network. Once one of these applies, its failure throws
 * and the later ones are not tried. Addresses are converted to host byte order as they are read,
 * and all comparisons rely on that.
 */
#include "standin/bacnet/client/local_interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "standin/bacnet/client/ipv4_endpoint.h"

namespace standin {
namespace {

struct InterfaceAddress {
    std::string name;
    std::uint32_t address;
    // Nothing where the interface has none: loopback, point-to-point
    // links, and a /32 or /31, whose "broadcast" would be a station's own
    // address.
    std::optional<std::uint32_t> broadcast;
};

std::uint32_t hostOrder(const sockaddr* address) {
    return ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
}

// Needs an entry whose ifa_addr is a non-null IPv4 address, which interfaceAddresses checks before
// it calls.
std::optional<std::uint32_t> broadcastOf(const ifaddrs& entry) {
    // On Linux the broadcast pointer shares its storage with a point-to-point link's far address,
    // so the flag must be tested before the pointer is taken for a broadcast.
    if ((entry.ifa_flags & IFF_BROADCAST) == 0 || (entry.ifa_flags & IFF_LOOPBACK) != 0 ||
        entry.ifa_broadaddr == nullptr || entry.ifa_netmask == nullptr) {
        return std::nullopt;
    }
    // A /31 or /32 has no host part left for a broadcast.
    if ((~hostOrder(entry.ifa_netmask)) <= 1) {
        return std::nullopt;
    }
    const std::uint32_t broadcast = hostOrder(entry.ifa_broadaddr);
    if (broadcast == 0 || broadcast == hostOrder(entry.ifa_addr)) {
        return std::nullopt;
    }
    return broadcast;
}

// Every IPv4 address of an interface that is up, in the system's order.
std::vector<InterfaceAddress> interfaceAddresses() {
    ifaddrs* list = nullptr;
    // A failed query looks like a machine without interfaces: whoIsBroadcast then throws, and
    // isBroadcastAddress knows only 255.255.255.255.
    if (getifaddrs(&list) != 0) {
        return {};
    }
    // Frees the list on every way out, an exception from push_back included. Names and addresses
    // are copied, so nothing found points into it.
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, &freeifaddrs);
    std::vector<InterfaceAddress> found;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // The list has one entry per address, so an interface with two IPv4 addresses is found
        // twice under one name. An entry may also have no address at all, hence the null test
        // first.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            (entry->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        found.push_back({entry->ifa_name, hostOrder(entry->ifa_addr), broadcastOf(*entry)});
    }
    return found;
}

// The interface of the IPv4 default route with the lowest metric, from
// the kernel's routing table (/proc/net/route: interface, destination,
// gateway, flags, refcnt, use, metric, mask, ...; addresses in hex).
std::optional<std::string> defaultRouteInterface() {
    // If the table can't be opened, the reads below fail and the result is empty, the same as
    // having no default route.
    std::ifstream table("/proc/net/route");
    std::string line;
    std::getline(table, line);  // the column names
    std::optional<std::string> best;
    unsigned long bestMetric = std::numeric_limits<unsigned long>::max();
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string name;
        std::string destination;
        std::string gateway;
        unsigned long flags = 0;
        unsigned long refcnt = 0;
        unsigned long use = 0;
        unsigned long metric = 0;
        std::string mask;
        if (!(fields >> name >> destination >> gateway >> std::hex >> flags >> std::dec >> refcnt >> use >>
              metric >> mask)) {
            continue;
        }
        if (destination == "00000000" && mask == "00000000" && (flags & RTF_UP) != 0 && metric < bestMetric) {
            best = name;
            bestMetric = metric;
        }
    }
    return best;
}

std::string dotted(std::uint32_t address) {
    const std::string endpoint = toString(Ipv4Endpoint{address, 0});
    return endpoint.substr(0, endpoint.rfind(':'));
}

std::uint32_t broadcastOrThrow(const InterfaceAddress& interface) {
    if (!interface.broadcast) {
        throw std::runtime_error("interface " + interface.name + " (" + dotted(interface.address) +
                                 ") has no broadcast address (loopback, a /32 or a point-to-point link)");
    }
    return *interface.broadcast;
}

std::uint32_t namedInterfaceBroadcast(const std::vector<InterfaceAddress>& interfaces,
                                      std::uint32_t boundAddress, const std::string& name) {
    // Points into the caller's vector. An address without a broadcast may be kept here, so that
    // broadcastOrThrow can name it in its message.
    const InterfaceAddress* chosen = nullptr;
    for (const InterfaceAddress& interface : interfaces) {
        if (interface.name != name) {
            continue;
        }
        if (boundAddress != INADDR_ANY && interface.address != boundAddress) {
            continue;
        }
        // Of several addresses on one interface, the first that has a
        // broadcast address, else the first.
        if (chosen == nullptr || (!chosen->broadcast && interface.broadcast)) {
            chosen = &interface;
        }
    }
    if (chosen != nullptr) {
        return broadcastOrThrow(*chosen);
    }
    const bool known =
        std::any_of(interfaces.begin(), interfaces.end(),
                    [&name](const InterfaceAddress& interface) { return interface.name == name; });
    if (!known) {
        throw std::runtime_error("no interface " + name + " with an IPv4 address is up");
    }
    throw std::runtime_error(dotted(boundAddress) + " is not an address of interface " + name);
}

}  // namespace

std::uint32_t whoIsBroadcast(std::uint32_t boundAddress, const std::optional<std::string>& interfaceName) {
    const std::vector<InterfaceAddress> interfaces = interfaceAddresses();
    if (interfaceName) {
        return namedInterfaceBroadcast(interfaces, boundAddress, *interfaceName);
    }
    if (boundAddress != INADDR_ANY) {
        for (const InterfaceAddress& interface : interfaces) {
            if (interface.address == boundAddress) {
                return broadcastOrThrow(interface);
            }
        }
        throw std::runtime_error(dotted(boundAddress) + " is no address of this machine's interfaces");
    }
    // A default route through a tunnel without a broadcast address throws here; another interface
    // is not tried in its place.
    if (const auto routed = defaultRouteInterface()) {
        return namedInterfaceBroadcast(interfaces, INADDR_ANY, *routed);
    }
    std::vector<std::uint32_t> broadcasts;
    for (const InterfaceAddress& interface : interfaces) {
        if (interface.broadcast &&
            std::find(broadcasts.begin(), broadcasts.end(), *interface.broadcast) == broadcasts.end()) {
            broadcasts.push_back(*interface.broadcast);
        }
    }
    if (broadcasts.size() == 1) {
        return broadcasts.front();
    }
    throw std::runtime_error(broadcasts.empty() ? "no interface has a broadcast address"
                                                : "no default route to tell which of " +
                                                      std::to_string(broadcasts.size()) + " networks to ask");
}

bool isBroadcastAddress(std::uint32_t address) {
    if (address == INADDR_BROADCAST) {
        return true;
    }
    const auto interfaces = interfaceAddresses();
    return std::any_of(interfaces.begin(), interfaces.end(), [address](const InterfaceAddress& interface) {
        // An empty broadcast equals no address, so interfaces without one never match.
        return interface.broadcast == address;
    });
}

}  // namespace standin
