// The simulator serves on Boost.Asio sockets, which take their own endpoint
// type; everything before them (the command line, the options) holds the
// stand-in's one Ipv4Endpoint, checked once when the option was read. This
// is the one place the two meet, where the server binds its sockets.
#pragma once

#include <boost/asio/ip/udp.hpp>

#include "standin/bacnet/client/ipv4_endpoint.h"

namespace sim {

inline boost::asio::ip::udp::endpoint udpEndpoint(const standin::Ipv4Endpoint& endpoint) {
    return {boost::asio::ip::address_v4(endpoint.address), endpoint.port};
}

}  // namespace sim
