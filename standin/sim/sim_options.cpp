#include "standin/sim/sim_options.h"

#include <boost/system/error_code.hpp>
#include <cerrno>
#include <cstdlib>
#include <map>

#include "standin/bacnet/object_id.h"

namespace sim {

const char* const SimUsage =
    "usage: bacnet-sim [--bind IPv4:PORT] [--values FILE] [--device-instance N]\n"
    "                  [--error-instance N]... [--drop-instance N]... [--drop-rate P]\n"
    "                  [--delay-ms N] [--log FILE]\n"
    "                  [--reject-instance N]... [--abort-instance N]... [--truncate-instance N]...\n"
    "                  [--wrong-invoke-id-instance N]... [--other-port-instance N]...";

namespace {

[[noreturn]] void refuse(const std::string& option, const std::string& value, const std::string& why) {
    throw UsageError(option + " '" + value + "': " + why);
}

// `digits`, part of the option's `value`, as a whole decimal number no
// larger than `max`; strtoull alone would take "12abc", " 12" and "-1".
std::uint64_t parseUnsigned(const std::string& option, const std::string& value, const std::string& digits,
                            std::uint64_t max) {
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
        refuse(option, value, "not a whole number");
    }
    errno = 0;
    const unsigned long long number = std::strtoull(digits.c_str(), nullptr, 10);
    if (errno == ERANGE || number > max) refuse(option, value, "larger than " + std::to_string(max));
    return number;
}

std::uint64_t parseUnsigned(const std::string& option, const std::string& value, std::uint64_t max) {
    return parseUnsigned(option, value, value, max);
}

std::uint32_t parseInstance(const std::string& option, const std::string& text) {
    return static_cast<std::uint32_t>(parseUnsigned(option, text, bacnet::MaxObjectInstance));
}

double parseFraction(const std::string& option, const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(value >= 0 && value <= 1)) {
        refuse(option, text, "not a fraction from 0 to 1");
    }
    return value;
}

boost::asio::ip::udp::endpoint parseEndpoint(const std::string& option, const std::string& text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) refuse(option, text, "not IPv4:PORT");
    boost::system::error_code error;
    const auto address = boost::asio::ip::make_address_v4(text.substr(0, colon), error);
    if (error) refuse(option, text, "not an IPv4 address");
    const auto port = static_cast<std::uint16_t>(parseUnsigned(option, text, text.substr(colon + 1), 0xFFFF));
    return {address, port};
}

using OptionSetter = void (*)(SimOptions&, const std::string& option, const std::string& value);

const std::map<std::string, OptionSetter>& optionSetters() {
    static const std::map<std::string, OptionSetter> setters = {
        {"--bind", [](SimOptions& o, const std::string& n, const std::string& v) { o.bind = parseEndpoint(n, v); }},
        {"--values", [](SimOptions& o, const std::string&, const std::string& v) { o.valuesFile = v; }},
        {"--device-instance",
         [](SimOptions& o, const std::string& n, const std::string& v) { o.deviceInstance = parseInstance(n, v); }},
        {"--drop-rate",
         [](SimOptions& o, const std::string& n, const std::string& v) { o.faults.dropRate = parseFraction(n, v); }},
        // An hour is far beyond any client's time-out; more is a typo.
        {"--delay-ms",
         [](SimOptions& o, const std::string& n, const std::string& v) {
             o.delay = std::chrono::milliseconds(parseUnsigned(n, v, 3600000));
         }},
        {"--log", [](SimOptions& o, const std::string&, const std::string& v) { o.logFile = v; }},
    };
    return setters;
}

// Each may be given for any number of instances, but only one of them for
// the same instance: which would win is anybody's guess.
const std::map<std::string, InstanceFault>& instanceFaultOptions() {
    static const std::map<std::string, InstanceFault> faults = {
        {"--drop-instance", InstanceFault::Silence},
        {"--error-instance", InstanceFault::Error},
        {"--reject-instance", InstanceFault::Reject},
        {"--abort-instance", InstanceFault::Abort},
        {"--truncate-instance", InstanceFault::TruncatedAck},
        {"--wrong-invoke-id-instance", InstanceFault::WrongInvokeId},
        {"--other-port-instance", InstanceFault::OtherPort},
    };
    return faults;
}

void addInstanceFault(SimOptions& options, const std::string& option, const std::string& value, InstanceFault fault) {
    const std::uint32_t instance = parseInstance(option, value);
    if (!options.faults.instanceFaults.emplace(instance, fault).second) {
        refuse(option, value, "this instance already has a fault");
    }
}

}  // namespace

SimOptions parseSimOptions(const std::vector<std::string>& arguments) {
    SimOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        const auto setter = optionSetters().find(option);
        const auto fault = instanceFaultOptions().find(option);
        if (setter == optionSetters().end() && fault == instanceFaultOptions().end()) {
            throw UsageError(option.rfind("--", 0) == 0 ? "unknown option " + option
                                                        : "unexpected argument '" + option + "'");
        }
        if (i + 1 == arguments.size()) throw UsageError(option + " needs a value");
        const std::string& value = arguments[++i];
        if (setter != optionSetters().end()) {
            setter->second(options, option, value);
        } else {
            addInstanceFault(options, option, value, fault->second);
        }
    }
    return options;
}

}  // namespace sim
