/*
 * Turns a benchmark's command line into a map of names and values, and runs the benchmark with its
 * failures reported. The constructor checks only names and pairing; a value is checked when an
 * accessor asks for it. Bad input throws with the usage text at the end, so options have to be
 * built and read inside the function given to runDriver for the error to become its one line and
 * status 2.
 */
#include "bench/driver/driver_main.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace bench {

DriverOptions::DriverOptions(int argc, char** argv, const std::vector<std::string>& known, std::string usage)
    : usage_("usage: " + std::move(usage)) {
    // argc counts the program name too, so complete pairs make it odd: two options give 5.
    if (argc % 2 == 0) {
        throw std::invalid_argument(usage_);
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        // The emplace runs only for a known name; its false result means the name was already
        // given.
        if (std::find(known.begin(), known.end(), name) == known.end() ||
            !values_.emplace(name, argv[i + 1]).second) {
            throw std::invalid_argument("unknown or repeated option " + name + "; " + usage_);
        }
    }
}

const std::string& DriverOptions::text(const std::string& name) const {
    const auto found = values_.find(name);
    if (found == values_.end()) {
        throw std::invalid_argument(name + " is missing; " + usage_);
    }
    return found->second;
}

std::string DriverOptions::text(const std::string& name, const std::string& fallback) const {
    return has(name) ? text(name) : fallback;
}

long DriverOptions::positive(const std::string& name) const {
    const std::string& value = text(name);
    char* end = nullptr;
    const long number = std::strtol(value.c_str(), &end, 10);
    // The three tests reject text without leading digits, trailing characters as in "12x", and
    // zero or negative numbers.
    if (end == value.c_str() || *end != '\0' || number <= 0) {
        throw std::invalid_argument(name + " '" + value + "': not a whole number above 0; " + usage_);
    }
    return number;
}

std::vector<std::uint16_t> DriverOptions::ports(const std::string& name) const {
    std::vector<std::uint16_t> ports;
    std::istringstream list(text(name));
    // "5000,5001" yields two ports; an empty piece between commas is rejected below as having no
    // digits.
    for (std::string port; std::getline(list, port, ',');) {
        char* end = nullptr;
        const unsigned long number = std::strtoul(port.c_str(), &end, 10);
        if (end == port.c_str() || *end != '\0' || number == 0 || number > 65535) {
            throw std::invalid_argument(name + " '" + port + "': not a UDP port; " + usage_);
        }
        ports.push_back(static_cast<std::uint16_t>(number));
    }
    return ports;
}

int runDriver(const char* program, const std::function<int()>& run) {
    try {
        return run();
    } catch (const std::exception& error) {
        std::cerr << program << ": " << error.what() << std::endl;
        return 2;
    }
}

double ownCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Joins whole seconds and microseconds: 1 and 250000 give 1.25.
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace bench
