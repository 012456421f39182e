// The directed broadcast address of the network an interface address
// belongs to, so that a simulator bound to that address also hears the
// broadcast Who-Is of its network, as field equipment does.
#pragma once

#include <optional>

#include <boost/asio/ip/address_v4.hpp>

namespace sim {

// Nothing when no interface of this host has `local`, or when its network
// has no broadcast address (a /32 or /31, a point-to-point link). Loopback,
// which has none of its own, gives its network's highest address, which
// Linux routes as that network's broadcast.
std::optional<boost::asio::ip::address_v4> directedBroadcastOf(const boost::asio::ip::address_v4& local);

}  // namespace sim
