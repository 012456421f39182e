// zevo-bench-scale: one zevo-host with N devices in mode 1 against enough
// bacnet-sim processes, for each N asked: how many rounds keep the 5 s
// cycle, the host's CPU in all and per device-round, and its resident
// memory per device. The window opens once every device has posted a round.
//
// With --scrape-every-ms MS, each N is measured a second time with the
// host's live view on, its /api/devices and /metrics fetched every MS: the
// answers' times, and whether the rounds move.
//
// With --bare-fleet PATH, each N's plain run is followed by a bare fleet of N
// minimal clients against the same simulators, at the same rate, for
// --fleet-window S: the yardstick of the host's CPU per device-round.
//
//   zevo-bench-scale --host PATH --sim PATH --devices N[,N...] --window S --out FILE
//                    [--scrape-every-ms MS] [--bare-fleet PATH --fleet-window S]
#include <chrono>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/driver/figures.h"
#include "bench/driver/machine_steal.h"
#include "bench/driver/process_usage.h"
#include "bench/scale/cycle_figures.h"
#include "bench/scale/host_under_load.h"
#include "bench/scale/live_scraper.h"

namespace {

// One limit for the whole fleet, however many devices are asked for, counted from the moment
// waitForDevicesToStart is entered.
constexpr std::chrono::seconds kStartTimeout{60};

// Zero and the empty string stand for an option not given. parseOptions refuses them for the
// required options; for scrapeEveryMs and fleetPath they leave that extra measurement out.
struct Options {
    bench::HostPrograms programs;
    std::vector<std::size_t> deviceCounts;
    int windowSeconds = 0;
    std::string outPath;
    int scrapeEveryMs = 0;
    std::string fleetPath;
    int fleetWindowSeconds = 10;
};

Options parseOptions(int argc, char** argv) {
    Options options;
    // Arguments are taken in pairs, a name and its value, so i moves by two. A later pair of the
    // same name replaces the earlier value, except --devices, whose counts add up.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--host") {
            options.programs.hostPath = value;
        } else if (name == "--sim") {
            options.programs.simPath = value;
        } else if (name == "--devices") {
            std::istringstream list(value);
            // "100,1000" gives two counts, and run measures them in that order.
            for (std::string count; std::getline(list, count, ',');) {
                options.deviceCounts.push_back(std::strtoul(count.c_str(), nullptr, 10));
            }
        } else if (name == "--window") {
            options.windowSeconds = std::atoi(value.c_str());
        } else if (name == "--out") {
            options.outPath = value;
        } else if (name == "--scrape-every-ms") {
            options.scrapeEveryMs = std::atoi(value.c_str());
        } else if (name == "--bare-fleet") {
            options.fleetPath = value;
        } else if (name == "--fleet-window") {
            options.fleetWindowSeconds = std::atoi(value.c_str());
        } else {
            throw std::invalid_argument("unknown option " + name);
        }
    }
    // Checked after all pairs are read, so the options can come in any order. The scraping and the
    // bare fleet are not required.
    if (options.programs.hostPath.empty() || options.programs.simPath.empty() ||
        options.deviceCounts.empty() || options.windowSeconds <= 0 || options.outPath.empty()) {
        throw std::invalid_argument(
            "usage: zevo-bench-scale --host PATH --sim PATH --devices N[,N...] --window S --out FILE");
    }
    return options;
}

// CPU time the simulators have used since they started, summed over the processes. A single sum
// says nothing of the window; measure takes one at each end and uses the difference.
double simCpuSeconds(const bench::HostUnderLoad& load) {
    double seconds = 0.0;
    for (const auto& sim : load.sims()) {
        seconds += bench::readProcessUsage(sim->pid()).cpuSeconds;
    }
    return seconds;
}

// Until every device has posted a round, or the start time is up: a host
// that cannot start them all is measured as it is, its silent devices
// counting as missed cycles.
void waitForDevicesToStart(const bench::HostUnderLoad& load) {
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    // Whichever comes first ends the wait: the last device's first round, or the deadline. The
    // count is of devices seen, not of rounds, so a device that posts twice does not stand in for
    // a silent one.
    while (load.arrivals().devicesSeen() < load.devices() && std::chrono::steady_clock::now() < deadline) {
        bench::readProcessUsage(load.host().pid());  // throws once the host has died
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Turns the scraper's figures into JSON, one member per target, and prints them on one line as it
// goes. It sets only the precision, so it relies on the std::fixed that measure has already put on
// std::cout.
Json::Value scraped(const std::vector<bench::LiveScraper::Figures>& targets, int everyMs) {
    Json::Value figures(Json::objectValue);
    figures["every_ms"] = everyMs;
    std::cout << "          live view fetched every " << everyMs << " ms:";
    for (const bench::LiveScraper::Figures& target : targets) {
        // Indexing by the target adds the member, and f refers to it in place, so what is set
        // through f lands in figures without a copy back.
        Json::Value& f = figures[target.target];
        f["requests"] = static_cast<Json::UInt64>(target.requests);
        f["failures"] = static_cast<Json::UInt64>(target.failures);
        f["answer_bytes"] = static_cast<Json::UInt64>(target.answerBytes);
        f["median_ms"] = target.medianMs;
        f["p99_ms"] = target.p99Ms;
        f["max_ms"] = target.maxMs;
        // The printed size is in whole KiB, rounded down: an answer of 5000 bytes shows as 4 KiB,
        // while the JSON keeps the 5000.
        std::cout << std::setprecision(1) << " " << target.target << " median " << target.medianMs
                  << " ms, p99 " << target.p99Ms << " ms, max " << target.maxMs << " ms (" << target.requests
                  << " requests, " << target.failures << " failed, " << target.answerBytes / 1024 << " KiB);";
    }
    std::cout << std::endl;
    return figures;
}

// The bare fleet of `load`'s size against its simulators, with the host
// stopped: its CPU per pass, and the host's per device-round against it.
Json::Value bareFleet(const Options& options, const bench::HostUnderLoad& load, double hostCpuUsPerRound) {
    // The simulators' ports joined by commas, the separator left out before the first: ports 5001
    // and 5002 give "5001,5002". The fleet thus meets the same processes the host was measured
    // against.
    std::string peers;
    for (const auto& sim : load.sims()) {
        peers += (peers.empty() ? "" : ",") + std::to_string(sim->endpoint().port);
    }
    const std::string outPath = load.scratchFile("bare-fleet.json");
    bench::SpawnedProcess fleet({options.fleetPath, "--peers", peers, "--devices",
                                 std::to_string(load.devices()), "--per-peer",
                                 std::to_string(bench::kDevicesPerSim), "--window",
                                 std::to_string(options.fleetWindowSeconds), "--out", outPath});
    // The fleet gets its window and two minutes more to start and finish: with the default of 10
    // s, 130 s in all.
    const std::optional<int> status =
        fleet.waitForExit(std::chrono::seconds(options.fleetWindowSeconds + 120));
    // An empty optional is unequal to 0 just as a nonzero status is, so a fleet that gave no exit
    // status in time also ends the benchmark here.
    if (status != 0) {
        throw std::runtime_error("the bare fleet of " + std::to_string(load.devices()) + " devices failed");
    }
    Json::Value figures = bench::readJsonFile(outPath);
    const double fleetCpu = figures["cpu_us_per_pass"].asDouble();
    // The host's time per round over the fleet's per pass: 150 us against 100 us prints 1.50x. A
    // fleet time of zero prints 0.00x rather than dividing by it.
    std::cout << std::setprecision(1) << "          bare fleet of " << load.devices() << ": "
              << figures["passes"].asUInt64() << " passes (" << figures["failed_passes"].asUInt64()
              << " failed), " << std::setprecision(3) << figures["cpu_cores"].asDouble()
              << " cores = " << std::setprecision(1) << fleetCpu << " us per pass; the host "
              << std::setprecision(2) << (fleetCpu > 0 ? hostCpuUsPerRound / fleetCpu : 0.0)
              << "x that per device-round (target 2x)" << std::endl;
    return figures;
}

// One run for one device count: start the host and simulators, wait for the devices, read the
// counters at both ends of the window, then stop the host and work out the figures. Each call
// makes its own HostUnderLoad, so the plain and the scraped run of a count share no processes.
Json::Value measure(const Options& options, std::size_t devices, int scrapeEveryMs) {
    const int windowSeconds = options.windowSeconds;
    bench::HostUnderLoad load(options.programs, devices, scrapeEveryMs > 0);
    waitForDevicesToStart(load);
    // Taken before the window opens, so devices_started tells how many had posted by then; a
    // device that starts later does not change it.
    const std::size_t started = load.arrivals().devicesSeen();
    // Declared after load, so it is destroyed first: if a reading below throws, the scraper goes
    // before the host it fetches from.
    std::unique_ptr<bench::LiveScraper> scraper;
    if (scrapeEveryMs > 0) {
        scraper = std::make_unique<bench::LiveScraper>(load.liveViewPort(),
                                                       std::vector<std::string>{"/api/devices", "/metrics"},
                                                       std::chrono::milliseconds(scrapeEveryMs));
    }

    // The readings at both ends come in the same order, clock first, so each counter's own
    // interval stays close to the one between from and to. The scraper already runs by now, and
    // its cost to the host falls inside the window.
    const auto from = std::chrono::steady_clock::now();
    const bench::ProcessorTicks machineBefore = bench::readProcessorTicks();
    const bench::ProcessUsage hostBefore = bench::readProcessUsage(load.host().pid());
    const double simBefore = simCpuSeconds(load);
    std::this_thread::sleep_for(std::chrono::seconds(windowSeconds));
    const auto to = std::chrono::steady_clock::now();
    const bench::ProcessorTicks machineAfter = bench::readProcessorTicks();
    const bench::ProcessUsage hostAfter = bench::readProcessUsage(load.host().pid());
    const double simAfter = simCpuSeconds(load);
    // Stopped only after the closing readings, so that the scraping covers the whole window, and
    // before the host is stopped below, so that no request meets a host that is gone.
    const std::vector<bench::LiveScraper::Figures> scrapes =
        scraper ? scraper->stop() : std::vector<bench::LiveScraper::Figures>();

    const double wallSeconds = std::chrono::duration<double>(to - from).count();
    // The snapshot also holds arrivals from before and after the window, hence the two bounds. A
    // silent device has no entry in it at all, so the full list of ids goes along.
    const bench::CycleFigures cycles =
        bench::cycleFigures(load.arrivals().snapshot(), load.dataIds(), from, to);
    const double hostCpu = hostAfter.cpuSeconds - hostBefore.cpuSeconds;

    Json::Value figures(Json::objectValue);
    figures["devices"] = static_cast<Json::UInt64>(devices);
    figures["sims"] = static_cast<Json::UInt64>(load.sims().size());
    figures["devices_started"] = static_cast<Json::UInt64>(started);
    figures["window_s"] = wallSeconds;
    figures["rounds"] = static_cast<Json::UInt64>(cycles.rounds);
    figures["on_cycle_fraction"] = cycles.onCycleFraction();
    figures["median_gap_s"] = cycles.medianGapSeconds;
    figures["p99_gap_s"] = cycles.p99GapSeconds;
    // CPU seconds over wall seconds: 15 s of processor time in a 60 s window is 0.25 cores.
    figures["host_cpu_cores"] = hostCpu / wallSeconds;
    // Microseconds of host CPU per round: 0.5 s over 2000 rounds is 250 us. With no rounds it is
    // 0, which then means nothing was measured, not that rounds cost nothing.
    figures["host_cpu_us_per_device_round"] = cycles.rounds == 0 ? 0.0 : hostCpu * 1e6 / cycles.rounds;
    figures["rss_kib"] = static_cast<Json::UInt64>(hostAfter.residentKib);
    // The whole resident size is shared out, the host's fixed part included, so small fleets show
    // more per device: 64000 KiB over 1000 devices is 64.
    figures["rss_kib_per_device"] = static_cast<double>(hostAfter.residentKib) / devices;
    figures["host_threads"] = hostAfter.threads;
    figures["sim_cpu_cores"] = (simAfter - simBefore) / wallSeconds;
    // This stops the host, so it has to follow the last reading of its process and come before
    // bareFleet, which needs the simulators without the host's load.
    figures["host_message_lines"] = static_cast<Json::UInt64>(load.stopAndCountMessages());
    figures["machine_steal_fraction"] = bench::stealFraction(machineBefore, machineAfter);

    // std::fixed stays set on std::cout after this statement, and scraped and bareFleet print
    // after it and count on that.
    std::cout << std::fixed << std::setprecision(3) << "  " << std::setw(6) << devices << " devices, "
              << load.sims().size() << " sims, " << started << " started, " << std::setprecision(0)
              << wallSeconds << " s: on cycle " << std::setprecision(4) << cycles.onCycleFraction()
              << " (gap median " << std::setprecision(2) << cycles.medianGapSeconds << " s, p99 "
              << cycles.p99GapSeconds << " s), host CPU " << std::setprecision(3) << hostCpu / wallSeconds
              << " cores = " << std::setprecision(1) << figures["host_cpu_us_per_device_round"].asDouble()
              << " us per device-round, RSS " << figures["rss_kib_per_device"].asDouble()
              << " KiB per device (" << hostAfter.threads << " threads; "
              << figures["host_message_lines"].asUInt64() << " lines on its standard error; "
              << std::setprecision(1) << 100 * figures["machine_steal_fraction"].asDouble()
              << "% of the machine's processor time stolen)" << std::endl;
    if (scraper) {
        figures["live_view"] = scraped(scrapes, scrapeEveryMs);
    }
    // Only the plain run is compared with the bare fleet, since a scraped run's CPU also holds the
    // cost of answering the scraper.
    if (scrapeEveryMs == 0 && !options.fleetPath.empty()) {
        figures["bare_fleet"] = bareFleet(options, load, figures["host_cpu_us_per_device_round"].asDouble());
        const double fleetCpu = figures["bare_fleet"]["cpu_us_per_pass"].asDouble();
        figures["cpu_ratio_to_bare_fleet"] =
            fleetCpu > 0 ? figures["host_cpu_us_per_device_round"].asDouble() / fleetCpu : 0.0;
    }
    return figures;
}

// Fills the array "scale" with one entry per run. Counts 100 and 1000 with scraping on give four:
// 100 plain, 100 scraped, 1000 plain, 1000 scraped.
int run(const Options& options) {
    std::cout << "scale of one host (targets at 10000 devices: on cycle 0.999, CPU per device-round at most "
                 "2x a bare fleet's per pass, at most 64 KiB per device):"
              << std::endl;
    Json::Value figures(Json::objectValue);
    Json::Value& scale = figures["scale"];
    scale = Json::Value(Json::arrayValue);
    for (const std::size_t devices : options.deviceCounts) {
        scale.append(measure(options, devices, 0));
        if (options.scrapeEveryMs > 0) {
            scale.append(measure(options, devices, options.scrapeEveryMs));
        }
    }
    // Written once, after the last run: an exception in any run leaves the output file unwritten,
    // the earlier runs' figures being only on standard output.
    bench::writeJsonFile(options.outPath, figures);
    return 0;
}

}  // namespace

// The exit status tells whether the measuring worked, not whether the targets were met: 0 once the
// figures are written, 2 for bad options or a run that threw.
int main(int argc, char** argv) {
    try {
        return run(parseOptions(argc, argv));
    } catch (const std::exception& error) {
        std::cerr << "zevo-bench-scale: " << error.what() << std::endl;
        return 2;
    }
}
