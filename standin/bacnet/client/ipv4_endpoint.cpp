/*
 * Turns endpoint text into a host-order address with a port and back, and tells whether an
 * endpoint can stand for a single peer. Malformed text gives an empty result, so a caller has one
 * outcome to check.
 */
#include "standin/bacnet/client/ipv4_endpoint.h"

#include <charconv>

#include <boost/asio/ip/address_v4.hpp>

namespace standin {

std::optional<Ipv4Endpoint> parseIpv4Endpoint(std::string_view text, std::uint16_t defaultPort) {
    const std::size_t colon = text.find(':');
    const std::string_view addressText = text.substr(0, colon);
    std::uint16_t port = defaultPort;
    if (colon != std::string_view::npos) {
        const std::string_view portText = text.substr(colon + 1);
        if (portText.empty() || portText.size() > 5) {
            return std::nullopt;
        }
        unsigned int value = 0;
        const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
        // from_chars stops at the first non-digit without an error, so "80x" yields 80; only the
        // end pointer shows the leftover.
        if (error != std::errc() || end != portText.data() + portText.size() || value > 0xFFFF) {
            return std::nullopt;
        }
        port = static_cast<std::uint16_t>(value);
    }
    boost::system::error_code error;
    const auto address = boost::asio::ip::make_address_v4(std::string(addressText), error);
    if (error) {
        return std::nullopt;
    }
    return Ipv4Endpoint{address.to_uint(), port};
}

std::string toString(const Ipv4Endpoint& endpoint) {
    return boost::asio::ip::address_v4(endpoint.address).to_string() + ":" + std::to_string(endpoint.port);
}

bool isUnicastPeer(const Ipv4Endpoint& endpoint) {
    const boost::asio::ip::address_v4 address(endpoint.address);
    return endpoint.port != 0 && !address.is_unspecified() && !address.is_multicast() &&
           address != boost::asio::ip::address_v4::broadcast();
}

}  // namespace standin
