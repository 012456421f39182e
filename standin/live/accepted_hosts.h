// The names the live view answers to. A page on another site whose name the
// attacker's DNS points at this machine (DNS rebinding) reaches the view
// with that site's name in its Host field, and its script could read every
// answer as its own. So a request is answered only when its Host names the
// view itself:
//
//   - `localhost`, and the bound address in dotted decimal;
//   - bound to anything but loopback, also the machine's host name (and
//     its first label, "edge-1" of "edge-1.site.example");
//   - bound to 0.0.0.0, any IPv4 address in dotted decimal: a literal
//     address cannot be pointed elsewhere by anybody's DNS, and whichever
//     of the machine's addresses (or a forwarded one) a client used, the
//     page it reads is this server's own origin;
//   - the names the user gives (zevo-host --http-host NAME).
//
// Always with the bound port, as a browser writes it: no port means 80.
// Names compare without case, a trailing dot ("localhost.") left out.
// A request without Host is answered only in HTTP/1.0 (request_gate.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "standin/bacnet/client/ipv4_endpoint.h"

namespace standin {

// The names beside the bound address: the user's, and the machine's host
// name (empty: none), which counts only when the view is reachable from
// elsewhere.
struct HostNames {
    std::vector<std::string> given;
    std::string machine;
};

class AcceptedHosts {
public:
    // `bind` with the port actually bound.
    AcceptedHosts(const Ipv4Endpoint& bind, const HostNames& names);

    // `host`: the value of a request's Host field.
    bool accepts(std::string_view host) const;

private:
    Ipv4Endpoint bind_;
    // Lower case, without a trailing dot.
    std::vector<std::string> names_;
};

// Why `text` cannot be a name given to --http-host, empty when it can: a
// host name (letters, digits and '-' in dot-separated labels of at most
// 63 characters, at most 253 in all) or an IPv4 address, without a port.
std::string hostNameProblem(std::string_view text);

}  // namespace standin
