/*
 * Takes one snapshot of a process from two /proc files: CPU ticks from stat, then memory and
 * threads from status. The stat read alone decides whether the process counts as gone; a line
 * absent from status leaves its field at zero.
 */
#include "bench/driver/process_usage.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace bench {

ProcessUsage readProcessUsage(pid_t pid) {
    const std::string directory = "/proc/" + std::to_string(pid) + "/";
    std::ifstream stat(directory + "stat");
    std::string text;
    std::getline(stat, text);
    // The command name may hold spaces; the fields after it do not.
    const std::size_t nameEnd = text.rfind(')');
    if (!stat || nameEnd == std::string::npos) {
        throw std::runtime_error("process " + std::to_string(pid) + " is gone");
    }
    // Steps over the parenthesis and the space after it: for "7 (a b) S 1" the stream starts at
    // "S".
    std::istringstream fields(text.substr(nameEnd + 2));
    std::string field;
    // After the name: state is field 3; utime and stime are fields 14, 15.
    for (int number = 3; number < 14; ++number) {
        // Eleven reads consume fields 3 to 13, so the next number is utime.
        fields >> field;
    }
    unsigned long long userTicks = 0;
    unsigned long long systemTicks = 0;
    fields >> userTicks >> systemTicks;

    ProcessUsage usage;
    // Ticks over ticks per second: 250 ticks at 100 per second give 2.5 s.
    usage.cpuSeconds =
        static_cast<double>(userTicks + systemTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::ifstream status(directory + "status");
    std::string line;
    while (std::getline(status, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "VmRSS:") {
            words >> usage.residentKib;
        } else if (key == "Threads:") {
            words >> usage.threads;
        }
    }
    return usage;
}

}  // namespace bench
