// The simulator's command line. Every fault a test scripts is one option, so
// a test sets up the equipment it needs without touching the simulator's code.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/ip/udp.hpp>

#include "standin/sim/fault_policy.h"

namespace sim {

// The Device object instance a simulator has when none is given.
constexpr std::uint32_t DefaultDeviceInstance = 389001;

struct SimOptions {
    boost::asio::ip::udp::endpoint bind{boost::asio::ip::make_address_v4("127.0.0.1"), 47808};
    std::optional<std::string> valuesFile;
    std::uint32_t deviceInstance = DefaultDeviceInstance;
    FaultSettings faults;
    std::chrono::milliseconds delay{0};
    std::optional<std::string> logFile;
};

// Bad usage; the message names the option and what is wrong with it.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

extern const char* const SimUsage;

// `arguments` are the words after the program's name.
SimOptions parseSimOptions(const std::vector<std::string>& arguments);

}  // namespace sim
