// zevo-bench-end-to-end: a pass as a user of the host sees it. zevo-host with
// one device in mode 1 against bacnet-sim, each pass timed on the plug-in's
// standard output from its "vatu_korm1::RefreshStatus" line to its
// "rvSize is" line, against a minimal blocking socket doing the same 23
// ReadProperty requests on the same simulator. The raw passes run in the
// device's pause after each of its passes, so that the two never overlap.
//
//   zevo-bench-end-to-end --host PATH --sim PATH --seconds S --out FILE
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/driver/driver_main.h"
#include "bench/driver/figures.h"
#include "bench/driver/host_scratch.h"
#include "bench/driver/sim_process.h"
#include "bench/driver/spawned_process.h"
#include "bench/driver/stamped_lines.h"
#include "bench/wire/bare_udp.h"

namespace {

constexpr int kRawPassesPerHostPass = 3;
// The host's first pass carries its start (plug-in loaded, settings read).
constexpr int kWarmUpPasses = 1;

struct Options {
    std::string hostPath;
    std::string simPath;
    int seconds = 0;
    std::string outPath;
};

Options parseOptions(int argc, char** argv) {
    const bench::DriverOptions values(argc, argv, {"--host", "--sim", "--seconds", "--out"},
                                      "zevo-bench-end-to-end --host PATH --sim PATH --seconds S --out FILE");
    return Options{values.text("--host"), values.text("--sim"),
                   static_cast<int>(values.positive("--seconds")), values.text("--out")};
}

// The durations of the device's passes, from its standard output.
class PassLines {
public:
    void take(const std::string& line, bench::SteadyTime arrived) {
        if (line.rfind("vatu_korm1::RefreshStatus", 0) == 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            started_ = arrived;
        } else if (line.rfind("rvSize is", 0) == 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (started_) {
                passes_.push_back(std::chrono::duration<double, std::micro>(arrived - *started_).count());
                started_.reset();
            }
            ended_.notify_all();
        }
    }

    // Waits until more than `seen` passes have ended, up to `until`; the
    // number that have.
    std::size_t waitForMore(std::size_t seen, bench::SteadyTime until) {
        std::unique_lock<std::mutex> lock(mutex_);
        ended_.wait_until(lock, until, [&] { return passes_.size() > seen; });
        return passes_.size();
    }

    std::vector<double> passes() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return passes_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    std::optional<bench::SteadyTime> started_;
    std::vector<double> passes_;
};

int run(const Options& options) {
    const bench::PassDatagrams pass = bench::passDatagrams();
    const bench::SimProcess sim(options.simPath);
    bench::BlockingUdpSocket rawSocket(sim.endpoint().port);
    bench::HostScratch scratch;
    Json::Value devices(Json::arrayValue);
    devices.append(bench::modeOneDevice(1, sim.endpoint(), 3000));
    const std::string config = scratch.writeConfig(devices);

    PassLines lines;
    const bench::StampedLines output(
        scratch.file("stdout.fifo"),
        [&lines](const std::string& line, bench::SteadyTime arrived) { lines.take(line, arrived); });
    bench::SpawnedProcess host(
        {std::filesystem::absolute(options.hostPath).string(), "--config", config, "--history",
         scratch.file("history.db")},
        bench::SpawnedProcess::Outputs{output.path(), scratch.file("host-messages.txt"),
                                       scratch.path().string()});

    std::vector<double> raw;
    int failedRaw = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(options.seconds);
    for (std::size_t seen = 0; std::chrono::steady_clock::now() < end;) {
        const std::size_t now = lines.waitForMore(seen, end);
        if (now == seen) {
            break;
        }
        seen = now;
        if (static_cast<int>(seen) <= kWarmUpPasses) {
            continue;
        }
        for (int k = 0; k < kRawPassesPerHostPass; ++k) {
            const auto duration = bench::timeBarePass(rawSocket, pass);
            if (duration) {
                raw.push_back(std::chrono::duration<double, std::micro>(*duration).count());
            } else {
                ++failedRaw;
            }
        }
    }
    host.stop(std::chrono::seconds(10));
    std::vector<double> passes = lines.passes();
    if (static_cast<int>(passes.size()) <= kWarmUpPasses) {
        throw std::runtime_error("the host completed no pass after its first in " +
                                 std::to_string(options.seconds) + " s");
    }
    passes.erase(passes.begin(), passes.begin() + kWarmUpPasses);

    const double hostMedian = bench::percentile(passes, 0.5);
    const double rawMedian = bench::percentile(raw, 0.5);
    Json::Value figures(Json::objectValue);
    Json::Value& endToEnd = figures["end_to_end"];
    endToEnd["passes"] = static_cast<Json::UInt64>(passes.size());
    endToEnd["median_us"] = hostMedian;
    endToEnd["max_us"] = bench::percentile(passes, 1.0);
    endToEnd["raw_passes"] = static_cast<Json::UInt64>(raw.size());
    endToEnd["raw_failed_passes"] = failedRaw;
    endToEnd["raw_median_us"] = rawMedian;
    endToEnd["ratio_to_raw"] = rawMedian > 0 ? hostMedian / rawMedian : 0.0;
    bench::writeJsonFile(options.outPath, figures);
    std::cout << std::fixed << std::setprecision(1) << "end to end over " << passes.size()
              << " passes of one device: RefreshStatus to rvSize median " << hostMedian << " us (max "
              << endToEnd["max_us"].asDouble() << " us), the raw socket's " << rawMedian << " us over "
              << raw.size() << " passes: " << std::setprecision(2) << endToEnd["ratio_to_raw"].asDouble()
              << "x, target 1.10x" << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return bench::runDriver("zevo-bench-end-to-end", [&] { return run(parseOptions(argc, argv)); });
}
