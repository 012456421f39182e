#include "standin/live/process_figures.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace standin {
namespace {

std::optional<double> bootTimeSeconds() {
    std::ifstream stat("/proc/stat");
    std::string key;
    while (stat >> key) {
        if (key == "btime") {
            double seconds = 0;
            stat >> seconds;
            return seconds;
        }
        stat.ignore(1 << 20, '\n');
    }
    return std::nullopt;
}

// Threads and resident size from /proc/self/status, not from the stat
// line: an emulator such as qemu-user writes its own stat line for the
// program it runs, with zeros in those fields.
void readStatus(ProcessFigures& figures) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        std::istringstream fields(line);
        std::string key;
        std::uint64_t value = 0;
        if (!(fields >> key >> value)) {
            continue;
        }
        if (key == "Threads:") {
            figures.threads = value;
        }
        if (key == "VmRSS:") {
            figures.residentBytes = value * 1024;  // in kB
        }
    }
}

}  // namespace

std::uint64_t openDescriptors() {
    std::uint64_t count = 0;
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(fds)) {
            count += entry->d_name[0] != '.';
        }
        closedir(fds);
        // The directory's own descriptor, open while it was read.
        --count;
    }
    return count;
}

std::optional<ProcessFigures> readProcessFigures() {
    std::ifstream file("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name, field 2, is in parentheses and may hold spaces:
    // the fields are counted from its closing one.
    const std::size_t nameEnd = text.rfind(')');
    const std::optional<double> boot = bootTimeSeconds();
    if (nameEnd == std::string::npos || !boot) {
        return std::nullopt;
    }
    std::istringstream rest(text.substr(nameEnd + 2));
    const std::vector<std::string> fields{std::istream_iterator<std::string>(rest),
                                          std::istream_iterator<std::string>()};
    // Field 3 (state) is fields[0]; utime is 14, stime 15, starttime 22,
    // vsize 23.
    if (fields.size() < 21) {
        return std::nullopt;
    }
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    ProcessFigures figures;
    figures.cpuSeconds = (std::stod(fields[11]) + std::stod(fields[12])) / ticks;
    figures.startTimeSeconds = *boot + std::stod(fields[19]) / ticks;
    figures.virtualBytes = std::stoull(fields[20]);
    readStatus(figures);
    figures.openFds = openDescriptors();
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        figures.maxFds = limit.rlim_cur;
    }
    return figures;
}

}  // namespace standin
