/*
 * Turns the argument list into RunnerOptions in one pass, then checks that the options fit
 * together. Each argument is split at its first equals sign, and its name is looked up among the
 * flags, then among the options with a value. Tables of member pointers tie names to fields, so
 * another flag or path option needs only a table entry and its field. Every rejection is a
 * UsageError.
 */
#include "standin/runner/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>

namespace standin {
namespace {

unsigned positiveCount(const std::string& option, const std::string& text)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    // strtoul accepts a minus sign and wraps the number, hence the check of the first character.
    // The upper bound protects the cast where unsigned long has 64 bits: 4294967296 would become
    // 0.
    if (text.empty() || text[0] == '-' || *end != '\0' || errno == ERANGE || value == 0 ||
        value > 0xFFFFFFFFul) {
        throw UsageError(option + ": expected a positive whole number, not \"" + text + "\"");
    }
    return static_cast<unsigned>(value);
}

double positiveSeconds(const std::string& option, const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The finite check turns away "inf" and "nan", which strtod accepts, and also "1e999", which
    // overflows to infinity.
    if (text.empty() || *end != '\0' || !std::isfinite(value) || value <= 0) {
        throw UsageError(option + ": expected a positive number of seconds, not \"" + text + "\"");
    }
    return value;
}

const std::map<std::string, bool RunnerOptions::*> kFlags = {
    {"--demo", &RunnerOptions::demo},
    {"--restore", &RunnerOptions::restore},
    {"--help", &RunnerOptions::help},
    {"-h", &RunnerOptions::help},
};

const std::map<std::string, std::string RunnerOptions::*> kPaths = {
    {"--config", &RunnerOptions::configPath},   {"--plugin", &RunnerOptions::pluginPath},
    {"--records", &RunnerOptions::recordsPath}, {"--events", &RunnerOptions::eventsPath},
    {"--history", &RunnerOptions::historyPath},
};

void takeValue(RunnerOptions& options, const std::string& name, const std::string& value)
{
    const auto path = kPaths.find(name);
    if (path != kPaths.end()) {
        options.*(path->second) = value;
    } else if (name == "--rounds") {
        options.rounds = positiveCount(name, value);
    } else {
        // Only --seconds gets here, because the caller asks takesValue first; a new option with a
        // value must be added in both functions.
        options.seconds = positiveSeconds(name, value);
    }
}

bool takesValue(const std::string& name)
{
    return kPaths.count(name) != 0 || name == "--rounds" || name == "--seconds";
}

void requireOneMode(const RunnerOptions& options)
{
    // Help is accepted with any mode or none, so a bare --help does not fail for want of a
    // configuration.
    if (options.help) {
        return;
    }
    if (options.demo && !options.configPath.empty()) {
        throw UsageError("--demo and --config exclude each other: the demo makes its own device");
    }
    if (!options.demo && options.configPath.empty()) {
        throw UsageError("--config FILE is required (or --demo); see zevo-host --help");
    }
}

}  // namespace

RunnerOptions parseCommandLine(const std::vector<std::string>& arguments)
{
    RunnerOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const std::size_t equals = argument.find('=');
        // Without an equals sign, equals is npos and the name is the whole argument; "--rounds=5"
        // gives "--rounds".
        const std::string name = argument.substr(0, equals);

        const auto flag = kFlags.find(name);
        if (flag != kFlags.end()) {
            if (equals != std::string::npos) {
                throw UsageError(name + " takes no value");
            }
            options.*(flag->second) = true;
        } else if (!takesValue(name)) {
            throw UsageError("unknown argument \"" + argument + "\"; see zevo-host --help");
        } else if (equals != std::string::npos) {
            takeValue(options, name, argument.substr(equals + 1));
        } else if (i + 1 < arguments.size()) {
            // Steps over the value so the loop does not read it as an option; it is taken as it
            // stands, even with leading dashes.
            takeValue(options, name, arguments[++i]);
        } else {
            throw UsageError(name + " needs a value");
        }
    }
    // Checked after the loop, so the order of the options does not matter; "--config=" leaves the
    // path empty and counts as not given.
    requireOneMode(options);
    return options;
}

const char* usageText()
{
    return "usage: zevo-host --config FILE [--plugin PATH] [--records FILE] [--events FILE]\n"
           "                 [--history FILE] [--rounds N] [--seconds S] [--restore]\n"
           "       zevo-host --demo [--rounds N] [--seconds S]\n";
}

}  // namespace standin
