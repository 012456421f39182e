// The simulator serves on Boost.Asio sockets, which take their own endpoint
// type; everything around them (the command line, the options, the request
// log, the delayed answers) holds the stand-in's one Ipv4Endpoint, checked
// once when the option was read. These two are the one place the types
// meet: where the server binds, receives and sends.
#pragma once

#include <boost/asio/ip/udp.hpp>

#include "standin/bacnet/client/ipv4_endpoint.h"

namespace sim {

inline boost::asio::ip::udp::endpoint udpEndpoint(const standin::Ipv4Endpoint& endpoint) {
    return {boost::asio::ip::address_v4(endpoint.address), endpoint.port};
}

// The sockets are IPv4 ones, so every datagram's source is an IPv4 address.
inline standin::Ipv4Endpoint ipv4EndpointOf(const boost::asio::ip::udp::endpoint& endpoint) {
    return {endpoint.address().to_v4().to_uint(), endpoint.port()};
}

}  // namespace sim
