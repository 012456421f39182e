// zevo-bench-loss: how many of a device's passes still post their record
// when its equipment loses requests. One zevo-host, each device against a
// bacnet-sim of its own that leaves --drop-rate of the requests unanswered
// at random, seeded per device (--seed), so a device loses the same
// requests in every run: half the devices with the client's default
// retries, half with apduRetries 0, the k-th of each half on the same seed.
// The host runs until every device has ended --passes passes, each either
// posting its record (records output) or abandoned (a "pass failed" line of
// --verbose); the first --passes of each device count.
//
//   zevo-bench-loss --host PATH --sim PATH --devices N --passes P --drop-rate R --out FILE
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/driver/driver_main.h"
#include "bench/driver/figures.h"
#include "bench/driver/host_scratch.h"
#include "bench/driver/sim_process.h"
#include "bench/driver/spawned_process.h"
#include "bench/driver/stamped_lines.h"
#include "bench/scale/round_arrivals.h"

namespace {

constexpr std::uint32_t kFirstSeed = 1000;
constexpr std::uint32_t kDefaultRetriesFirstId = 1;
constexpr std::uint32_t kNoRetriesFirstId = 100001;
// Loopback answers come within milliseconds; a short time-out keeps a run
// with many losses short without taking an answer for lost.
constexpr int kApduTimeoutMs = 500;

struct Options {
    std::string hostPath;
    std::string simPath;
    std::size_t devices = 0;
    std::size_t passes = 0;
    std::string dropRate;
    std::string outPath;
};

Options parseOptions(int argc, char** argv) {
    const bench::DriverOptions values(
        argc, argv, {"--host", "--sim", "--devices", "--passes", "--drop-rate", "--out"},
        "zevo-bench-loss --host PATH --sim PATH --devices N --passes P --drop-rate R --out FILE");
    return Options{values.text("--host"),
                   values.text("--sim"),
                   static_cast<std::size_t>(values.positive("--devices")),
                   static_cast<std::size_t>(values.positive("--passes")),
                   values.text("--drop-rate"),
                   values.text("--out")};
}

// Each device's passes as they end, in order: true for a posted record.
class PassOutcomes {
public:
    void add(std::uint32_t dataId, bool complete, bench::SteadyTime when) {
        std::lock_guard<std::mutex> lock(mutex_);
        outcomes_[dataId].push_back({when, complete});
    }

    // Devices of `dataIds` with at least `passes` ended passes.
    std::size_t devicesDone(const std::vector<std::uint32_t>& dataIds, std::size_t passes) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<std::size_t>(std::count_if(dataIds.begin(), dataIds.end(), [&](std::uint32_t id) {
            const auto found = outcomes_.find(id);
            return found != outcomes_.end() && found->second.size() >= passes;
        }));
    }

    // Of the first `passes` of each device of `dataIds`: how many ended,
    // and how many of those posted their record.
    std::pair<std::size_t, std::size_t> firstPasses(const std::vector<std::uint32_t>& dataIds,
                                                    std::size_t passes) const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::size_t ended = 0;
        std::size_t complete = 0;
        for (const std::uint32_t id : dataIds) {
            const auto found = outcomes_.find(id);
            if (found == outcomes_.end()) {
                continue;
            }
            std::vector<Outcome> sorted = found->second;
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const Outcome& a, const Outcome& b) { return a.when < b.when; });
            sorted.resize(std::min(sorted.size(), passes));
            ended += sorted.size();
            complete += static_cast<std::size_t>(
                std::count_if(sorted.begin(), sorted.end(), [](const Outcome& o) { return o.complete; }));
        }
        return {ended, complete};
    }

private:
    struct Outcome {
        bench::SteadyTime when;
        bool complete;
    };
    mutable std::mutex mutex_;
    std::map<std::uint32_t, std::vector<Outcome>> outcomes_;
};

// "zevo-host: data id N (ADDRESS): pass failed: CAUSE": the runner's line for
// an abandoned pass under --verbose.
bool parseFailedPass(const std::string& line, std::uint32_t& dataId) {
    static const std::string prefix = "zevo-host: data id ";
    if (line.rfind(prefix, 0) != 0 || line.find("): pass failed: ") == std::string::npos) {
        return false;
    }
    dataId = static_cast<std::uint32_t>(std::strtoul(line.c_str() + prefix.size(), nullptr, 10));
    return true;
}

std::vector<std::uint32_t> idsFrom(std::uint32_t first, std::size_t count) {
    std::vector<std::uint32_t> ids;
    for (std::size_t k = 0; k < count; ++k) {
        ids.push_back(static_cast<std::uint32_t>(first + k));
    }
    return ids;
}

struct Run {
    bool noRetriesTaken = false;
    std::string refusal;
    double seconds = 0;
};

// One host over every device; with `withNoRetries` false, only the default
// half (for a host that refuses apduRetries).
Run runHost(const Options& options, const std::vector<std::unique_ptr<bench::SimProcess>>& sims,
            PassOutcomes& outcomes, bool withNoRetries) {
    bench::HostScratch scratch;
    Json::Value devices(Json::arrayValue);
    std::vector<std::uint32_t> watched;
    for (std::size_t k = 0; k < options.devices; ++k) {
        devices.append(bench::modeOneDevice(static_cast<std::uint32_t>(kDefaultRetriesFirstId + k),
                                            sims[k]->endpoint(), kApduTimeoutMs));
        watched.push_back(static_cast<std::uint32_t>(kDefaultRetriesFirstId + k));
        if (withNoRetries) {
            Json::Value entry = bench::modeOneDevice(static_cast<std::uint32_t>(kNoRetriesFirstId + k),
                                                     sims[options.devices + k]->endpoint(), kApduTimeoutMs);
            entry["apduRetries"] = 0;
            devices.append(entry);
            watched.push_back(static_cast<std::uint32_t>(kNoRetriesFirstId + k));
        }
    }
    const std::string config = scratch.writeConfig(devices);
    std::vector<std::string> firstMessages;
    std::mutex messagesMutex;
    // The runner opens its records output by name, so a file; its standard
    // error is handed over open, so a FIFO.
    const bench::StampedLines records(
        scratch.file("records.jsonl"),
        [&outcomes](const std::string& line, bench::SteadyTime when) {
            std::uint32_t dataId = 0;
            if (bench::parseRecordDataId(line, dataId)) {
                outcomes.add(dataId, true, when);
            }
        },
        bench::StampedLines::Source::AppendedFile);
    const bench::StampedLines messages(scratch.file("messages.fifo"),
                                       [&](const std::string& line, bench::SteadyTime when) {
                                           std::uint32_t dataId = 0;
                                           if (parseFailedPass(line, dataId)) {
                                               outcomes.add(dataId, false, when);
                                           } else {
                                               std::lock_guard<std::mutex> lock(messagesMutex);
                                               if (firstMessages.size() < 3) {
                                                   firstMessages.push_back(line);
                                               }
                                           }
                                       });
    bench::SpawnedProcess host(
        {std::filesystem::absolute(options.hostPath).string(), "--config", config, "--records",
         records.path(), "--history", scratch.file("history.db"), "--verbose"},
        bench::SpawnedProcess::Outputs{"/dev/null", messages.path(), scratch.path().string()});
    const auto start = std::chrono::steady_clock::now();
    // Five seconds a pass, and as much again for the retries and the start.
    const auto deadline = start + std::chrono::seconds(10 * options.passes + 60);
    Run run;
    while (outcomes.devicesDone(watched, options.passes) < watched.size() &&
           std::chrono::steady_clock::now() < deadline) {
        if (const std::optional<int> status = host.waitForExit(std::chrono::milliseconds(200))) {
            std::lock_guard<std::mutex> lock(messagesMutex);
            run.refusal = "zevo-host ended with status " + std::to_string(*status) +
                          (firstMessages.empty() ? std::string() : ": " + firstMessages.front());
            return run;
        }
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.noRetriesTaken = withNoRetries;
    host.stop(std::chrono::seconds(30));
    return run;
}

Json::Value passFigures(const PassOutcomes& outcomes, std::uint32_t firstId, const Options& options) {
    const auto [ended, complete] = outcomes.firstPasses(idsFrom(firstId, options.devices), options.passes);
    Json::Value figures(Json::objectValue);
    figures["passes"] = static_cast<Json::UInt64>(ended);
    figures["complete"] = static_cast<Json::UInt64>(complete);
    figures["complete_fraction"] = ended == 0 ? 0.0 : static_cast<double>(complete) / ended;
    return figures;
}

int run(const Options& options) {
    std::vector<std::unique_ptr<bench::SimProcess>> sims;
    for (std::size_t half = 0; half < 2; ++half) {
        for (std::size_t k = 0; k < options.devices; ++k) {
            sims.push_back(std::make_unique<bench::SimProcess>(
                options.simPath, std::vector<std::string>{"--drop-rate", options.dropRate, "--seed",
                                                          std::to_string(kFirstSeed + k)}));
        }
    }
    PassOutcomes outcomes;
    Run run = runHost(options, sims, outcomes, true);
    Json::Value figures(Json::objectValue);
    Json::Value& loss = figures["loss"];
    if (!run.refusal.empty()) {
        // A host whose client knows no apduRetries refuses the key: its
        // default alone is measured.
        loss["no_retries_refused"] = run.refusal;
        run = runHost(options, sims, outcomes, false);
        if (!run.refusal.empty()) {
            throw std::runtime_error(run.refusal);
        }
    }
    loss["drop_rate"] = std::stod(options.dropRate);
    loss["devices_each"] = static_cast<Json::UInt64>(options.devices);
    loss["passes_each"] = static_cast<Json::UInt64>(options.passes);
    loss["apdu_timeout_ms"] = kApduTimeoutMs;
    loss["seconds"] = run.seconds;
    loss["default_retries"] = passFigures(outcomes, kDefaultRetriesFirstId, options);
    if (run.noRetriesTaken) {
        loss["no_retries"] = passFigures(outcomes, kNoRetriesFirstId, options);
    }
    bench::writeJsonFile(options.outPath, figures);

    std::cout << std::fixed << "passes under " << std::setprecision(1) << 100 * loss["drop_rate"].asDouble()
              << "% loss, " << options.devices << " devices of " << options.passes << " passes each, "
              << kApduTimeoutMs << " ms time-out (" << std::setprecision(0) << run.seconds << " s):\n";
    const auto print = [](const char* name, const Json::Value& f, const char* target) {
        std::cout << "  " << name << ": " << f["complete"].asUInt64() << " of " << f["passes"].asUInt64()
                  << " complete = " << std::setprecision(2) << 100 * f["complete_fraction"].asDouble()
                  << "% (" << target << ")\n";
    };
    print("default retries", loss["default_retries"], "target at least 99.9%");
    if (run.noRetriesTaken) {
        print("apduRetries 0", loss["no_retries"], "about 63% expected");
    } else {
        std::cout << "  apduRetries 0 not measured: " << loss["no_retries_refused"].asString() << "\n";
    }
    std::cout << std::flush;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return bench::runDriver("zevo-bench-loss", [&] { return run(parseOptions(argc, argv)); });
}
