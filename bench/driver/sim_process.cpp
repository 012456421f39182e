/*
 * Starts a simulator on a loopback port and learns which one from its output. The constructor
 * creates an empty scratch file, spawns the simulator with its standard output sent there, polls
 * for the first whole line and parses the endpoint out of it.
 */
#include "bench/driver/sim_process.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "standin/bacnet/codec/bvlc.h"

namespace bench {

namespace {

std::vector<std::string> simArguments(const std::string& simPath,
                                      const std::vector<std::string>& extraArguments) {
    // Port 0 lets the kernel pick a free port, so several simulators can run side by side.
    std::vector<std::string> argv{simPath, "--bind", "127.0.0.1:0"};
    argv.insert(argv.end(), extraArguments.begin(), extraArguments.end());
    return argv;
}

std::string scratchFilePath() {
    // mkstemp overwrites the X's in place, so this string holds the real name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "zevo-bench-sim-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        throw std::runtime_error("cannot make a scratch file for bacnet-sim");
    }
    // Only the name is passed on; the child opens the file by path.
    close(fd);
    return pattern;
}

// The file's first whole line, once it is there; empty after `timeout`.
std::string firstLine(const std::string& path, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Reopened and read from its beginning on each round. Text without a newline counts as not
        // there yet, so a half-written address is not returned.
        std::ifstream file(path);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::size_t newline = text.find('\n');
        if (newline != std::string::npos) {
            return text.substr(0, newline);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::string();
}

}  // namespace

// The path is declared before the process and so is ready when the spawn uses it. Once process_ is
// built, a throw from the body still destroys it, which kills the simulator.
SimProcess::SimProcess(const std::string& simPath, const std::vector<std::string>& extraArguments)
    : announcementPath_(scratchFilePath()),
      process_(simArguments(simPath, extraArguments), SpawnedProcess::Outputs{announcementPath_, "", ""}) {
    const std::string line = firstLine(announcementPath_, std::chrono::seconds(10));
    // The simulator goes on writing to the file it holds open; its name is
    // no longer needed.
    std::remove(announcementPath_.c_str());
    const std::string prefix = "listening ";
    // The empty string of a time-out fails this comparison too.
    if (line.compare(0, prefix.size(), prefix) != 0) {
        throw std::runtime_error(simPath + " did not say where it listens");
    }
    const auto endpoint =
        standin::parseIpv4Endpoint(line.substr(prefix.size()), bacnet::kBacnetIpDefaultPort);
    if (!endpoint) {
        throw std::runtime_error(simPath + " listens on an address this driver cannot use: " + line);
    }
    endpoint_ = *endpoint;
}

}  // namespace bench
