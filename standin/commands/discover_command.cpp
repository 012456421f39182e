/*
 * Declares the discover command: its options, the checks between them and the action that starts
 * the search. While the command line is parsed, the converters write into one shared
 * DiscoverCommandLine; the check then refuses combinations that contradict each other, and the
 * returned function turns what is left into DiscoveryOptions for runDiscovery. The devices go to
 * standard output and the messages to standard error, so JSON or a configuration can be redirected
 * by itself.
 */
#include "standin/commands/discover_command.h"

#include <net/if.h>

#include <iostream>
#include <memory>

#include <boost/program_options/value_semantic.hpp>

#include "standin/bacnet/codec/bvlc.h"
#include "standin/command_line/option_values.h"
#include "standin/commands/device_discovery.h"

namespace standin {

namespace po = boost::program_options;

namespace {

// An hour of listening is more than any network needs to answer.
constexpr double kMaxSeconds = 3600;
// 4194303 is the wildcard instance, which a range may end with.
constexpr std::uint64_t kMaxInstance = 4194303;

// A port of 0 or an all-zero address parses but is no destination to send to, so both are refused
// here, though --bind has them as its default.
Ipv4Endpoint whoIsAddress(const std::string& text) {
    const std::optional<Ipv4Endpoint> address = parseIpv4Endpoint(text, bacnet::kBacnetIpDefaultPort);
    if (!address || address->port == 0 || address->address == 0) {
        throw RefusedValue("expected IPv4[:PORT], a broadcast or a unicast address");
    }
    return *address;
}

// IFNAMSIZ counts the terminating null, so a name as long as IFNAMSIZ is already too long. Only
// the form is checked here, not whether such an interface exists.
std::string interfaceName(const std::string& text) {
    // What the kernel takes as a network interface's name.
    if (text.empty() || text.size() >= IFNAMSIZ || text.find_first_of("/ \t\n") != std::string::npos) {
        throw RefusedValue("expected a network interface's name");
    }
    return text;
}

// The upper bound, 4194303, takes 22 bits, so the cast to 32 bits loses nothing.
std::uint32_t instance(const std::string& text) {
    return static_cast<std::uint32_t>(wholeNumber(text, 0, kMaxInstance));
}

// Holds what cannot go straight into DiscoveryOptions: a range needs both of its ends, which come
// from separate options, and two switches decide the one format.
struct DiscoverCommandLine {
    DiscoveryOptions options;
    std::optional<std::uint32_t> low;
    std::optional<std::uint32_t> high;
    bool json = false;
    bool config = false;
};

}  // namespace

RunnerCommand discoverCommand() {
    return {"discover", "[OPTION]...", "list the BACnet/IP devices of one network that answer a Who-Is",
            [](CommandLineGrammar& grammar) -> std::function<int()> {
                // The options write through pointers into this object, so it has to outlive this
                // lambda's call; the check and the returned function each share ownership of it.
                auto line = std::make_shared<DiscoverCommandLine>();
                grammar.addOptions()(
                    "bind", converted(&line->options.bind, ipv4Endpoint)->value_name("IPv4:PORT"),
                    "the address and port to ask from; default 0.0.0.0:0, any free port (the "
                    "answers come to it)")(
                    "interface", converted(&line->options.interfaceName, interfaceName)->value_name("NAME"),
                    "ask the network of this interface (eth0, say); default the network of the address "
                    "bound, or for 0.0.0.0 of the default route's interface")(
                    "to", converted(&line->options.to, whoIsAddress)->value_name("IPv4[:PORT]"),
                    "send the Who-Is there in place of a network's directed broadcast (a broadcast or a "
                    "unicast address), port 47808 by default")(
                    "seconds",
                    converted(&line->options.seconds,
                              [](const std::string& text) { return positiveNumber(text, kMaxSeconds); })
                        ->value_name("S"),
                    "gather the I-Am answers for S seconds, up to 3600, then list the devices within one "
                    "read's wait (3 s) more; default 3")(
                    "low", converted(&line->low, instance)->value_name("N"),
                    "the lowest device instance asked for, with --high; default every device")(
                    "high", converted(&line->high, instance)->value_name("N"),
                    "the highest device instance asked for, with --low")(
                    "json", po::bool_switch(&line->json), "one JSON object per device in place of the table")(
                    "config", po::bool_switch(&line->config),
                    "a zevo-host configuration with one device per device found, in place of the table; "
                    "each named as its equipment names it, with its points' names and analog inputs' units");
                // The order matters: once the first test has passed, low and high are both set or
                // both absent, so the second may read high after testing low alone. Equal ends
                // pass and ask for a single instance, while --low 10 --high 5 is refused.
                grammar.addCheck([line] {
                    if (line->low.has_value() != line->high.has_value()) {
                        throw UsageError("--low and --high go together");
                    }
                    if (line->low && *line->low > *line->high) {
                        throw UsageError("--low " + std::to_string(*line->low) + " is above --high " +
                                         std::to_string(*line->high));
                    }
                    if (line->options.interfaceName && line->options.to) {
                        throw UsageError("--interface and --to exclude each other");
                    }
                    if (line->json && line->config) {
                        throw UsageError("--json and --config exclude each other");
                    }
                });
                return [line] {
                    // Works on a copy, so the parsed line stays as it was given.
                    DiscoveryOptions options = line->options;
                    // Testing low is enough, as the check has refused one end without the other.
                    // With neither, range stays empty and every device is asked.
                    if (line->low) {
                        options.range = bacnet::DeviceInstanceRange{*line->low, *line->high};
                    }
                    // The order of the two tests decides nothing, since the check has refused both
                    // switches together; with neither set the table is printed.
                    options.format = line->json     ? DiscoveryFormat::Json
                                     : line->config ? DiscoveryFormat::Config
                                                    : DiscoveryFormat::Table;
                    return runDiscovery(options, std::cout, std::cerr);
                };
            }};
}

}  // namespace standin
