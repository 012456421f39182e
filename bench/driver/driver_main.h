// What every benchmark driver's main() does alike: read its "--name value"
// pairs, and turn a failure into one line and status 2.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

class DriverOptions {
public:
    // Every option is "--name value" and one of `known`; `usage` is the
    // message of std::invalid_argument for anything else.
    DriverOptions(int argc, char** argv, const std::vector<std::string>& known, std::string usage);

    bool has(const std::string& name) const { return values_.count(name) != 0; }
    // A required option's value; throws the usage when it is missing.
    const std::string& text(const std::string& name) const;
    std::string text(const std::string& name, const std::string& fallback) const;
    // A required whole number above 0.
    long positive(const std::string& name) const;
    // A required list of UDP ports, "PORT[,PORT...]".
    std::vector<std::uint16_t> ports(const std::string& name) const;

private:
    std::map<std::string, std::string> values_;
    std::string usage_;
};

// Runs a driver; an exception is "PROGRAM: what it says" on standard error
// and status 2.
int runDriver(const char* program, const std::function<int()>& run);

// This process's user and system CPU time so far, all its threads.
double ownCpuSeconds();

}  // namespace bench
