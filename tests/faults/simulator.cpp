#include "tests/faults/simulator.h"

#include <chrono>
#include <fstream>
#include <random>
#include <stdexcept>

#include "tests/faults/loopback_host.h"

namespace faults {
namespace {

std::vector<std::string> commandLine(const std::vector<std::string>& options) {
    std::vector<std::string> argv = {BACNET_SIM_PATH};
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
}

standin::ChildOutputs pipedOutput() {
    standin::ChildOutputs outputs;
    outputs.pipeStdout = true;
    return outputs;
}

// The ports bind() may hand out for port 0, from the kernel's setting.
std::pair<unsigned, unsigned> ephemeralPorts() {
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    unsigned first = 0;
    unsigned last = 0;
    if (!(range >> first >> last) || first > last) {
        throw std::runtime_error("cannot read the kernel's ephemeral port range");
    }
    return {first, last};
}

// Ports of loopback that no port-0 bind can take: below the ephemeral
// range, above the privileged ones, or above the range when it leaves room.
unsigned short randomPortOutside(std::pair<unsigned, unsigned> ephemeral, std::mt19937& random) {
    constexpr unsigned kFirstUnprivileged = 1024;
    const unsigned below = ephemeral.first > kFirstUnprivileged ? ephemeral.first - kFirstUnprivileged : 0;
    const unsigned above = ephemeral.second < 65535 ? 65535 - ephemeral.second : 0;
    if (below + above == 0) {
        throw std::runtime_error("the ephemeral port range leaves no other port");
    }
    const unsigned pick = std::uniform_int_distribution<unsigned>(0, below + above - 1)(random);
    return static_cast<unsigned short>(pick < below ? kFirstUnprivileged + pick
                                                    : ephemeral.second + 1 + pick - below);
}

}  // namespace

std::unique_ptr<Simulator> Simulator::onRestartablePort(const std::vector<std::string>& options) {
    const auto ephemeral = ephemeralPorts();
    std::mt19937 random{std::random_device{}()};
    // A port is taken only when another test holds it: a few tries find a
    // free one.
    constexpr int kTries = 20;
    std::unique_ptr<Simulator> simulator;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const unsigned short port = randomPortOutside(ephemeral, random);
        std::vector<std::string> withPort = {"--bind", loopbackAddress(port)};
        withPort.insert(withPort.end(), options.begin(), options.end());
        simulator = std::make_unique<Simulator>(withPort);
        if (simulator->port() == port) {
            break;
        }
    }
    return simulator;
}

Simulator::Simulator(const std::vector<std::string>& options)
    : process_(commandLine(options), pipedOutput()) {
    const std::string prefix = "listening 127.0.0.1:";
    const auto line = process_.readLine(std::chrono::seconds(10));
    if (line && line->rfind(prefix, 0) == 0) {
        port_ = static_cast<unsigned short>(std::stoul(line->substr(prefix.size())));
    }
}

}  // namespace faults
