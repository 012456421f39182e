// The Host values the live view answers to, by where it is bound, and the
// names --http-host takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/live/accepted_hosts.h"

namespace standin {
namespace {

// Checks which Host header values the live view accepts and which names the command line takes for
// it. The first test walks a table of bind endpoint, header value and expected verdict, building
// the matcher anew for each row from the same set of names, so the verdicts differ only by bind
// address, port and header. The second test feeds single names to the validator and compares its
// problem text word for word, so rewording a message means changing the table here too.
constexpr std::uint32_t kLoopback = 0x7F000001;
constexpr std::uint32_t kSiteAddress = 0xC0A80114;  // 192.168.1.20
// The first part lists extra names, accepted on the loopback and the single-interface bind alike;
// the second is the machine's own name. That one also counts by its first label: with the site
// address bound, both "edge-1.site.example:18080" and "Edge-1:18080" pass, while
// "site.example:18080" does not.
const HostNames kNames{{"view.site.example", "10.8.0.1"}, "edge-1.site.example"};

// The bind is address, then port, with address 0 standing for every interface. The host is the raw
// header value, port included if there is one.
struct HostCase {
    Ipv4Endpoint bind;
    const char* host;
    bool accepted;
};

// Several refused rows are near misses that a looser comparison would let through:
// "localhost:118080" ends in the right port, and "127.0.0.1.attacker.example" begins with the
// right address. With every interface bound, "0203.0.113.7" still fails, for its leading zero.
TEST(AcceptedHostsTest, AnswersOnlyTheViewsOwnNamesWithItsPort) {
    const std::vector<HostCase> cases = {
        // Bound to loopback: localhost and the address, at the port.
        {{kLoopback, 18080}, "127.0.0.1:18080", true},
        {{kLoopback, 18080}, "localhost:18080", true},
        {{kLoopback, 18080}, "LOCALHOST:18080", true},
        {{kLoopback, 18080}, "localhost.:18080", true},
        {{kLoopback, 18080}, "view.site.example:18080", true},
        {{kLoopback, 18080}, "10.8.0.1:18080", true},
        {{kLoopback, 18080}, "attacker.example:18080", false},
        {{kLoopback, 18080}, "localhost.attacker.example:18080", false},
        {{kLoopback, 18080}, "127.0.0.1.attacker.example:18080", false},
        {{kLoopback, 18080}, "127.0.0.2:18080", false},
        {{kLoopback, 18080}, "edge-1:18080", false},  // the machine's name reaches no loopback view
        // The port is the view's own; none means 80, as a browser writes it.
        {{kLoopback, 18080}, "localhost:8080", false},
        {{kLoopback, 18080}, "localhost", false},
        {{kLoopback, 80}, "localhost", true},
        {{kLoopback, 80}, "127.0.0.1", true},
        {{kLoopback, 18080}, "localhost:", false},
        {{kLoopback, 18080}, "localhost:18080x", false},
        {{kLoopback, 18080}, "localhost:118080", false},
        {{kLoopback, 18080}, "", false},
        {{kLoopback, 18080}, "[::1]:18080", false},
        {{kLoopback, 18080}, "user@localhost:18080", false},
        {{kLoopback, 18080}, "2130706433:18080", false},  // 127.0.0.1 as one number
        // Bound to one interface: its address, the machine's names.
        {{kSiteAddress, 18080}, "192.168.1.20:18080", true},
        {{kSiteAddress, 18080}, "edge-1.site.example:18080", true},
        {{kSiteAddress, 18080}, "Edge-1:18080", true},
        {{kSiteAddress, 18080}, "view.site.example:18080", true},
        {{kSiteAddress, 18080}, "192.168.1.21:18080", false},
        {{kSiteAddress, 18080}, "site.example:18080", false},
        // Bound to every interface: any address written as one.
        {{0, 18080}, "203.0.113.7:18080", true},
        {{0, 18080}, "127.0.0.1:18080", true},
        {{0, 18080}, "edge-1:18080", true},
        {{0, 18080}, "attacker.example:18080", false},
        {{0, 18080}, "203.0.113.7:18081", false},
        {{0, 18080}, "0203.0.113.7:18080", false},
    };
    for (const HostCase& c : cases) {
        // Rows share one assertion, so the trace is what tells which bind and header failed.
        SCOPED_TRACE(toString(c.bind) + " Host: " + c.host);
        EXPECT_EQ(AcceptedHosts(c.bind, kNames).accepts(c.host), c.accepted);
    }
}

TEST(AcceptedHostsTest, NamesForTheCommandLine) {
    for (const char* name :
         {"view.site.example", "View-2.Site.Example.", "localhost", "10.8.0.1", "a", "x1.example"}) {
        EXPECT_EQ(hostNameProblem(name), "") << name;
    }
    // The expected text also pins which complaint wins. 254 letters break the label limit of 63
    // too, yet the total length is reported; "[::1]" has colons but is not taken for a name with a
    // port; "10.8.0", all digits and dots, is judged as an address.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"view.site.example:8080",
         "a name without a port: the view's own port is the one a client must give"},
        {"", "expected a host name of 1 to 253 characters, or an IPv4 address"},
        {std::string(254, 'a'), "expected a host name of 1 to 253 characters, or an IPv4 address"},
        {std::string(64, 'a') + ".example",
         "expected a host name (letters, digits and '-' between dots) or an IPv4 address"},
        {"view..example", "expected a host name (letters, digits and '-' between dots) or an IPv4 address"},
        {"-view.example", "expected a host name (letters, digits and '-' between dots) or an IPv4 address"},
        {"view_1.example", "expected a host name (letters, digits and '-' between dots) or an IPv4 address"},
        {"*.example", "expected a host name (letters, digits and '-' between dots) or an IPv4 address"},
        {"view example", "expected a host name (letters, digits and '-' between dots) or an IPv4 address"},
        {"256.1.1.1", "not an IPv4 address in dotted decimal"},
        {"10.8.0", "not an IPv4 address in dotted decimal"},
        {"[::1]", "expected a host name (letters, digits and '-' between dots) or an IPv4 address"},
    };
    for (const auto& [name, problem] : refused) {
        EXPECT_EQ(hostNameProblem(name), problem) << name;
    }
}

}  // namespace
}  // namespace standin
