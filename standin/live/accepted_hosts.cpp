/*
 * Decides whether a request's Host field names this view, and checks names a user wants to add.
 * The constructor builds the list of names once in canonical form. accepts() first requires the
 * port to match, then tries the name as an IPv4 literal, and last looks it up in the list in that
 * same form. hostNameProblem() stands apart: it takes a name as typed and gives the reason for
 * refusing it.
 */
#include "standin/live/accepted_hosts.h"

#include <algorithm>
#include <optional>

namespace standin {

namespace {

constexpr std::uint32_t kLoopbackNetwork = 0x7F000000;
constexpr std::uint32_t kLoopbackMask = 0xFF000000;
constexpr std::uint16_t kDefaultHttpPort = 80;

bool isLoopback(std::uint32_t address) {
    return (address & kLoopbackMask) == kLoopbackNetwork;
}

// Folds ASCII letters only, so the result does not depend on the process's locale.
char lowered(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Lower case, one trailing dot taken off.
std::string canonicalName(std::string_view name) {
    if (!name.empty() && name.back() == '.') {
        name.remove_suffix(1);
    }
    std::string text(name);
    std::transform(text.begin(), text.end(), text.begin(), lowered);
    return text;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isLabelCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// The port after the last ':', `kDefaultHttpPort` without one; nothing
// when it is not a port.
std::optional<std::uint16_t> portOf(std::string_view host) {
    const std::size_t colon = host.rfind(':');
    if (colon == std::string_view::npos) {
        return kDefaultHttpPort;
    }
    const std::string_view digits = host.substr(colon + 1);
    // At most five digits keeps the sum below 100000, so it cannot overflow: "65536" passes here
    // and fails the range check below. An empty port, as in "localhost:", is refused rather than
    // read as the default.
    if (digits.empty() || digits.size() > 5) {
        return std::nullopt;
    }
    unsigned port = 0;
    for (const char c : digits) {
        if (!isDigit(c)) {
            return std::nullopt;
        }
        port = port * 10 + static_cast<unsigned>(c - '0');
    }
    if (port > 0xFFFF) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(port);
}

}  // namespace

AcceptedHosts::AcceptedHosts(const Ipv4Endpoint& bind, const HostNames& names) : bind_(bind) {
    names_.push_back("localhost");
    for (const std::string& name : names.given) {
        names_.push_back(canonicalName(name));
    }
    if (!isLoopback(bind.address) && !names.machine.empty()) {
        names_.push_back(canonicalName(names.machine));
        const std::size_t dot = names.machine.find('.');
        if (dot != std::string::npos) {
            names_.push_back(canonicalName(names.machine.substr(0, dot)));
        }
    }
}

bool AcceptedHosts::accepts(std::string_view host) const {
    const std::optional<std::uint16_t> port = portOf(host);
    // A malformed port and a wrong one are refused alike, before the name is looked at. Bound to
    // 8080, a plain "localhost" stands for port 80 and fails.
    if (!port || *port != bind_.port) {
        return false;
    }
    // Without a colon rfind gives npos, and substr then keeps the whole text.
    const std::string_view name = host.substr(0, host.rfind(':'));
    const std::optional<Ipv4Endpoint> literal = parseIpv4Endpoint(name, 0);
    if (literal && (bind_.address == 0 || literal->address == bind_.address)) {
        return true;
    }
    // An address given to --http-host is one of the names: one the view is
    // reached by through a forwarded port or a tunnel.
    return std::find(names_.begin(), names_.end(), canonicalName(name)) != names_.end();
}

std::string hostNameProblem(std::string_view text) {
    // An address followed by a colon is not accepted here but goes on to the port check below,
    // which words the refusal.
    if (parseIpv4Endpoint(text, 0) && text.find(':') == std::string_view::npos) {
        return "";
    }
    const std::size_t colon = text.rfind(':');
    if (colon != std::string_view::npos) {
        const std::string_view after = text.substr(colon + 1);
        // all_of is true for an empty range, so "name:" needs the separate empty test to get the
        // general message instead of the one about ports.
        const bool isPort = !after.empty() && std::all_of(after.begin(), after.end(), isDigit);
        return isPort ? "a name without a port: the view's own port is the one a client must give"
                      : "expected a host name (letters, digits and '-' between dots) or an IPv4 address";
    }
    std::string_view rest = text;
    if (!rest.empty() && rest.back() == '.') {
        rest.remove_suffix(1);
    }
    if (rest.empty() || rest.size() > 253) {
        return "expected a host name of 1 to 253 characters, or an IPv4 address";
    }
    // Each turn checks the front label and drops it with its dot. For "a.b" the first turn checks
    // "a", and the second finds no dot, checks "b" and ends. "a..b" fails on its empty middle
    // label.
    for (;;) {
        const std::size_t dot = rest.find('.');
        const std::string_view label = rest.substr(0, dot);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-' ||
            !std::all_of(label.begin(), label.end(), isLabelCharacter)) {
            return "expected a host name (letters, digits and '-' between dots) or an IPv4 address";
        }
        if (dot == std::string_view::npos) {
            // A name ending in a number reads as an address to a browser.
            if (std::all_of(label.begin(), label.end(), isDigit)) {
                return "not an IPv4 address in dotted decimal";
            }
            return "";
        }
        rest.remove_prefix(dot + 1);
    }
}

}  // namespace standin
