#include "standin/commands/probe_command.h"

#include <iostream>
#include <memory>

#include <boost/program_options/value_semantic.hpp>

#include "standin/bacnet/codec/bvlc.h"
#include "standin/command_line/option_values.h"
#include "standin/commands/probe.h"

namespace standin {

namespace po = boost::program_options;

namespace {

// As for a device's apduTimeoutMs: a minute is more than any equipment
// needs for one answer.
constexpr std::uint64_t kMaxTimeoutMs = 60000;

Ipv4Endpoint equipmentAddress(const std::string& text) {
    const std::optional<Ipv4Endpoint> address = parseIpv4Endpoint(text, bacnet::kBacnetIpDefaultPort);
    if (!address || !isUnicastPeer(*address)) {
        throw UsageError("ADDRESS '" + text + "': expected IPv4[:PORT] of one station");
    }
    return *address;
}

}  // namespace

RunnerCommand probeCommand() {
    return {"probe", "ADDRESS [OPTION]...", "read the 23 points of one device once, without the plug-in",
            [](CommandLineGrammar& grammar) -> std::function<int()> {
                auto options = std::make_shared<ProbeOptions>();
                grammar.addOperand("ADDRESS", [options](const std::string& text) {
                    options->equipment = equipmentAddress(text);
                });
                grammar.addOptions()(
                    "bind", converted(&options->bind, ipv4Endpoint)->value_name("IPv4:PORT"),
                    "the host's own BACnet/IP address and port; default 0.0.0.0:0, any free port "
                    "(some equipment answers only to port 47808)")(
                    "timeout-ms",
                    converted(&options->timeout,
                              [](const std::string& text) {
                                  return std::chrono::milliseconds(wholeNumber(text, 1, kMaxTimeoutMs));
                              })
                        ->value_name("N"),
                    "how long each request waits for its answer, 1 to 60000 ms; default 3000")(
                    "json", po::bool_switch(&options->json),
                    "one JSON object per line in place of the text lines");
                return [options] { return runProbe(*options, std::cout); };
            }};
}

}  // namespace standin
