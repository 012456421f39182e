// zevo-bench-requests: what one request costs the system, the host's client
// beside a minimal blocking socket, both against the same bacnet-sim. Each
// kind runs as a process of its own (zevo-bench-pass --only KIND) under
// `perf stat`, which counts every system call (raw_syscalls:sys_enter) and
// every time a thread was switched out (context-switches) in that process
// and all its threads, exactly. Each kind runs for N and for 2N passes: the
// difference, over the 23 N requests it adds, leaves out what starting and
// ending the process costs.
//
//   zevo-bench-requests --pass PATH --sim PATH --passes N --out FILE
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "acquisition/point_table.h"
#include "bench/driver/driver_main.h"
#include "bench/driver/figures.h"
#include "bench/driver/sim_process.h"
#include "bench/driver/spawned_process.h"

namespace {

constexpr const char* kSyscallEvent = "raw_syscalls:sys_enter";
constexpr const char* kSwitchEvent = "context-switches";
constexpr double kRequestsPerPass =
    static_cast<double>(vatu::kBinaryInputInstances.size() + vatu::kAnalogInputInstances.size());

struct Options {
    std::string passPath;
    std::string simPath;
    int passes = 0;
    std::string outPath;
};

Options parseOptions(int argc, char** argv) {
    const bench::DriverOptions values(argc, argv, {"--pass", "--sim", "--passes", "--out"},
                                      "zevo-bench-requests --pass PATH --sim PATH --passes N --out FILE");
    return Options{values.text("--pass"), values.text("--sim"), static_cast<int>(values.positive("--passes")),
                   values.text("--out")};
}

// perf stat -x, writes one line per event: value,unit,event,...
std::map<std::string, double> readPerfCounts(const std::string& path) {
    std::map<std::string, double> counts;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        std::istringstream fields(line);
        std::string value, unit, event;
        if (std::getline(fields, value, ',') && std::getline(fields, unit, ',') &&
            std::getline(fields, event, ',')) {
            char* end = nullptr;
            const double number = std::strtod(value.c_str(), &end);
            if (end != value.c_str() && *end == '\0') {
                counts[event] = number;
            }
        }
    }
    return counts;
}

// The events of `passes` passes of `kind`, counted by perf.
std::map<std::string, double> countPasses(const Options& options, const std::string& kind, int passes,
                                          std::uint16_t simPort) {
    const std::string perfOut = (std::filesystem::temp_directory_path() /
                                 ("zevo-bench-requests-" + std::to_string(getpid()) + ".csv"))
                                    .string();
    bench::SpawnedProcess perf(
        {"/usr/bin/perf", "stat", "-x,", "-e", std::string(kSyscallEvent) + "," + kSwitchEvent, "-o", perfOut,
         "--", options.passPath, "--only", kind, "--sim-port", std::to_string(simPort), "--passes",
         std::to_string(passes)},
        bench::SpawnedProcess::Outputs{"/dev/null", "", ""});
    const std::optional<int> status = perf.waitForExit(std::chrono::seconds(120));
    std::map<std::string, double> counts = readPerfCounts(perfOut);
    std::remove(perfOut.c_str());
    if (status != 0 || counts.count(kSyscallEvent) == 0 || counts.count(kSwitchEvent) == 0) {
        throw std::runtime_error("perf stat counted no " + kind + " passes (exit status " +
                                 (status ? std::to_string(*status) : std::string("none")) + ")");
    }
    return counts;
}

Json::Value perRequest(const Options& options, const std::string& kind, std::uint16_t simPort) {
    const auto once = countPasses(options, kind, options.passes, simPort);
    const auto twice = countPasses(options, kind, 2 * options.passes, simPort);
    const double requests = kRequestsPerPass * options.passes;
    Json::Value figures(Json::objectValue);
    figures["syscalls_per_request"] = (twice.at(kSyscallEvent) - once.at(kSyscallEvent)) / requests;
    figures["context_switches_per_request"] = (twice.at(kSwitchEvent) - once.at(kSwitchEvent)) / requests;
    return figures;
}

int run(const Options& options) {
    const bench::SimProcess sim(options.simPath);
    Json::Value figures(Json::objectValue);
    Json::Value& requests = figures["requests"];
    requests["passes"] = options.passes;
    requests["client"] = perRequest(options, "client", sim.endpoint().port);
    requests["raw_socket"] = perRequest(options, "raw", sim.endpoint().port);
    for (const char* figure : {"syscalls_per_request", "context_switches_per_request"}) {
        const double raw = requests["raw_socket"][figure].asDouble();
        requests[std::string(figure) + "_ratio"] =
            raw > 0 ? requests["client"][figure].asDouble() / raw : 0.0;
    }
    bench::writeJsonFile(options.outPath, figures);
    std::cout << std::fixed << std::setprecision(2) << "per request, over " << options.passes << " and "
              << 2 * options.passes << " passes (perf stat): system calls host client "
              << requests["client"]["syscalls_per_request"].asDouble() << ", raw socket "
              << requests["raw_socket"]["syscalls_per_request"].asDouble() << " ("
              << requests["syscalls_per_request_ratio"].asDouble() << "x); context switches host client "
              << requests["client"]["context_switches_per_request"].asDouble() << ", raw socket "
              << requests["raw_socket"]["context_switches_per_request"].asDouble() << " ("
              << requests["context_switches_per_request_ratio"].asDouble() << "x); target within 10%"
              << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return bench::runDriver("zevo-bench-requests", [&] { return run(parseOptions(argc, argv)); });
}
