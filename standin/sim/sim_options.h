// The simulator's command line. Every fault a test scripts is one option, so
// a test sets up the equipment it needs without touching the simulator's code.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "standin/bacnet/client/ipv4_endpoint.h"
#include "standin/command_line/command_line_grammar.h"
#include "standin/sim/fault_policy.h"

namespace sim {

// The Device object instance a simulator has when none is given.
constexpr std::uint32_t kDefaultDeviceInstance = 389001;

// An hour is far beyond any client's time-out; more is a typo.
constexpr std::uint64_t kMaxDelayMs = 3600000;

struct SimOptions {
    standin::Ipv4Endpoint bind{standin::kLoopbackAddress, 47808};
    std::optional<std::string> valuesFile;
    std::uint32_t deviceInstance = kDefaultDeviceInstance;
    FaultSettings faults;
    std::chrono::milliseconds delay{0};
    std::optional<std::string> logFile;
    // Seeds the random drops, so that a run loses the same requests each
    // time; none: a fresh seed every run.
    std::optional<std::uint32_t> seed;
};

// The grammar of bacnet-sim's command line, its options bound to `options`.
std::unique_ptr<standin::CommandLineGrammar> simCommandLine(SimOptions& options);

}  // namespace sim
