// zevo-bench-report: gathers the figures of one `make bench` run into one
// JSON document and prints them against their targets.
//
//   zevo-bench-report --round FILE --pass FILE [--pass-one-cpu FILE] --scale FILE
//                     [--scale-three-cpus FILE] [--requests FILE] [--end-to-end FILE]
//                     [--loss FILE] [--forward FILE] [--machine-start FILE] --out FILE
//
// --round and --forward are Google Benchmark's JSON outputs of
// zevo-bench-round (--forward: its repeated round with and without
// forwarding); the others are what the drivers of the same name wrote.
// --machine-start holds /proc/loadavg and /proc/stat's first line as they
// were when the run began.
#include <algorithm>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "bench/driver/figures.h"
#include "bench/driver/machine_steal.h"

namespace {

// The host's client against a minimal blocking socket, both against the
// same simulator.
constexpr double kPassRatioTarget = 1.05;
// printSummary tests this limit with a strict less-than, so exactly 1000 ns counts as missed,
// whereas the limits judged through atMost accept equality.
constexpr double kNsPerRowTarget = 1000.0;
// Limits InitSetting's time divided by read_ini's time on the dictionary benchmarks, so it has no
// unit and 1.5 itself still counts as met.
constexpr double kLoadRatioTarget = 1.5;
// A share from 0 to 1, not a percentage, and judged through atLeast because higher is better.
constexpr double kOnCycleTarget = 0.999;
// The host's CPU per device-round against a bare fleet's CPU per pass, the
// fleet as large and as busy as the host.
constexpr double kCpuRatioTarget = 2.0;
// A pass from the plug-in's first line to its last, against a minimal
// socket's 23 requests.
constexpr double kEndToEndRatioTarget = 1.10;
// The client's system calls and context switches per request against a
// minimal socket's.
constexpr double kPerRequestRatioTarget = 1.10;
// Passes that post their record under 2% loss with the default retries.
constexpr double kCompleteUnderLossTarget = 0.999;
constexpr double kRssKibPerDeviceTarget = 64.0;
// Scale entries with another device count are printed without a verdict. The type matches
// asUInt64, so the comparison mixes no signed and unsigned values.
constexpr Json::UInt64 kTargetDevices = 10000;
// The live view answers /api/devices and /metrics of 10,000 devices within
// this, while it is fetched every second.
constexpr double kLiveViewAnswerMsTarget = 100.0;

const char* verdict(bool met) {
    return met ? "met" : "MISSED";
}

// "met", or by how much a figure that should stay at most `target` missed.
std::string atMost(double value, double target) {
    // The unrounded value decides, so 1.054 against 1.05 is a miss although it prints as 1.05x. A
    // NaN fails this comparison too and is reported as missed.
    if (value <= target) {
        return "met";
    }
    // A stream of its own keeps the precision set here from leaking into std::cout, whose format
    // printSummary sets number by number. For example, 1.26 against a target of 1.05 gives 100 *
    // (1.2 - 1), printed as "MISSED by 20%".
    std::ostringstream text;
    text << "MISSED by " << std::fixed << std::setprecision(0) << 100 * (value / target - 1) << "%";
    return text.str();
}

// The same for a figure that should reach at least `target`.
std::string atLeast(double value, double target) {
    if (value >= target) {
        return "met";
    }
    std::ostringstream text;
    // The targets judged here lie close to 1, so the shortfall needs two decimals: 0.998 against
    // 0.999 is "MISSED by 0.10%", which whole percents would show as 0%.
    text << "MISSED by " << std::fixed << std::setprecision(2) << 100 * (1 - value / target) << "%";
    return text.str();
}

// Google Benchmark's entries by name ("BM_RoundDoneThresholdMode/100").
std::map<std::string, Json::Value> benchmarksByName(const Json::Value& output) {
    // The map sorts by name as text, so "/1000" comes before "/200", and roundFigures hands on
    // that order. When a name repeats, the last entry replaces the earlier ones. Output without a
    // "benchmarks" member gives an empty map.
    std::map<std::string, Json::Value> byName;
    for (const Json::Value& entry : output["benchmarks"]) {
        byName[entry["name"].asString()] = entry;
    }
    return byName;
}

// Times in the entry's own unit, as nanoseconds.
double realTimeNs(const Json::Value& entry) {
    // Multiplying by the unit's length in nanoseconds turns 12.5 with unit "us" into 12500. A unit
    // outside this table makes at() throw std::out_of_range, which main answers with the usage
    // text.
    static const std::map<std::string, double> perUnit{{"ns", 1.0}, {"us", 1e3}, {"ms", 1e6}, {"s", 1e9}};
    return entry["real_time"].asDouble() * perUnit.at(entry["time_unit"].asString());
}

// Picks the round benchmarks out of the map by the start of their names and skips the rest, so the
// load benchmarks may stand in the same file. The result is an empty array when none match.
Json::Value roundFigures(const std::map<std::string, Json::Value>& benchmarks) {
    Json::Value rounds(Json::arrayValue);
    for (const auto& [name, entry] : benchmarks) {
        int mode = 0;
        // Searching backwards from position 0 can match at the start alone, so this is a prefix
        // test that leaves room for an argument suffix such as "/100".
        if (name.rfind("BM_RoundDoneThresholdMode", 0) == 0) {
            mode = 5;
        } else if (name.rfind("BM_RoundDoneDictionaryMode", 0) == 0) {
            mode = 1;
        } else {
            continue;
        }
        Json::Value round(Json::objectValue);
        round["mode"] = mode;
        round["rows"] = entry["rows"].asUInt64();
        // The measured time covers a whole round, so a round of 250 us over 1000 rows comes to 250
        // ns per row. Converting the unit first keeps the figure comparable between entries
        // reported in different units.
        round["ns_per_row"] = realTimeNs(entry) / entry["rows"].asDouble();
        round["allocs_per_row"] = entry["allocs_per_row"].asDouble();
        rounds.append(round);
    }
    return rounds;
}

// Both benchmarks are required under exactly these names. If one was filtered out of the run, at()
// throws std::out_of_range and no report is written.
Json::Value loadFigures(const std::map<std::string, Json::Value>& benchmarks) {
    const Json::Value& initSetting = benchmarks.at("BM_InitSettingDictionary");
    const Json::Value& readIni = benchmarks.at("BM_ReadIniDictionary");
    Json::Value load(Json::objectValue);
    load["entries"] = initSetting["entries"].asUInt64();
    load["init_setting_ms"] = realTimeNs(initSetting) / 1e6;
    load["read_ini_ms"] = realTimeNs(readIni) / 1e6;
    // Both times are brought to nanoseconds before the division, so the two entries may carry
    // different units: 3 ms against 2000 us gives 1.5.
    load["ratio_to_read_ini"] = realTimeNs(initSetting) / realTimeNs(readIni);
    return load;
}

// The medians of the repeated round saved to history, without forwarding
// and with; no figures when the round with forwarding was skipped.
Json::Value forwardFigures(const Json::Value& output) {
    // Keyed by run_name, which is the same for a benchmark's repetitions and its aggregates, while
    // the "name" of an aggregate has "_median" appended.
    std::map<std::string, double> medianUs;
    Json::Value figures(Json::objectValue);
    for (const Json::Value& entry : output["benchmarks"]) {
        // Entries of single repetitions have no aggregate_name; it then reads as an empty string
        // and they fall through to the error test below.
        if (entry["aggregate_name"].asString() == "median") {
            medianUs[entry["run_name"].asString()] = realTimeNs(entry) / 1e3;
            if (entry["run_name"].asString() == "BM_RoundSavedToHistory/forward:1/real_time") {
                figures["forwarded_per_s"] = entry["forwarded_per_s"].asDouble();
            }
        } else if (entry.isMember("error_occurred") && entry["error_occurred"].asBool()) {
            figures["skipped"] = entry["error_message"].asString();
        }
    }
    const auto off = medianUs.find("BM_RoundSavedToHistory/forward:0/real_time");
    const auto on = medianUs.find("BM_RoundSavedToHistory/forward:1/real_time");
    // A ratio needs both medians. Returning without "ratio" is the signal printSummary uses to
    // print the skip message in place of the times.
    if (off == medianUs.end() || on == medianUs.end()) {
        return figures;
    }
    figures["round_us_off"] = off->second;
    figures["round_us_on"] = on->second;
    // Time with forwarding over time without, so 1.10 means that forwarding made the round 10%
    // slower.
    figures["ratio"] = on->second / off->second;
    return figures;
}

// The machine's load average at the start and now, and the share of its
// processor time stolen in between.
Json::Value machineFigures(const std::map<std::string, std::string>& paths) {
    // A file that cannot be opened yields an empty line and no error, so a missing load average
    // leaves blank text and does not stop the report.
    const auto firstLine = [](const std::string& path) {
        std::ifstream file(path);
        std::string line;
        std::getline(file, line);
        return line;
    };
    const auto loadAverage = [](const std::string& loadavg) {
        // Keeps the first three fields of /proc/loadavg, the averages over 1, 5 and 15 minutes,
        // and drops the task counts and last process id that follow them.
        std::istringstream fields(loadavg);
        std::string one, five, fifteen;
        fields >> one >> five >> fifteen;
        return one + " " + five + " " + fifteen;
    };
    Json::Value machine(Json::objectValue);
    machine["load_average_end"] = loadAverage(firstLine("/proc/loadavg"));
    // Without this option the start load and the steal fraction stay absent from the JSON, and the
    // summary shows them as an empty text and 0.0%.
    if (paths.count("--machine-start") != 0) {
        std::ifstream start(paths.at("--machine-start"));
        std::string loadavg, cpu;
        // The order of the two reads is the file's format: the load average on the first line, the
        // processor ticks on the second.
        std::getline(start, loadavg);
        std::getline(start, cpu);
        machine["load_average_start"] = loadAverage(loadavg);
        // The second reading is taken here, so the interval ends when the report runs. Time spent
        // between the last benchmark and this program counts towards the fraction.
        machine["steal_fraction"] =
            bench::stealFraction(bench::parseProcessorTicks(cpu), bench::readProcessorTicks());
    }
    return machine;
}

// Reads go through const values, where a missing member is null and reads as 0, an empty string or
// an empty list. Optional parts are therefore guarded by isMember, or they would print as measured
// zeros. std::fixed and the precision stick to std::cout, so set the precision again wherever the
// number of decimals changes.
void printSummary(const Json::Value& figures) {
    const Json::Value& machine = figures["machine"];
    std::cout << std::fixed << "\nbench summary (" << figures["cores"].asUInt() << " cores; load average "
              << machine["load_average_start"].asString() << " at the start, "
              << machine["load_average_end"].asString() << " at the end; " << std::setprecision(1)
              << 100 * machine["steal_fraction"].asDouble()
              << "% of the machine's processor time stolen over the run)\n";
    // Shared by the ordinary pass and the one-CPU pass, which have the same members. The ratio is
    // taken from the driver's file and not recomputed from the two medians printed beside it.
    const auto printPass = [](const char* name, const Json::Value& pass) {
        const double ratio = pass["ratio_to_sim_raw"].asDouble();
        std::cout << std::setprecision(1) << "  " << name << ": " << pass["median_us"].asDouble()
                  << " us against a raw socket's " << pass["sim_raw_socket"]["median_us"].asDouble()
                  << " us: " << std::setprecision(2) << ratio << "x, target " << kPassRatioTarget << "x "
                  << atMost(ratio, kPassRatioTarget) << " (bare UDP " << std::setprecision(1)
                  << pass["bare_udp_median_us"].asDouble() << " us, the simulator alone "
                  << std::setprecision(2) << pass["sim_raw_ratio"].asDouble() << "x)\n";
    };
    printPass("pass", figures["pass"]);
    if (figures["pass"].isMember("one_cpu")) {
        printPass("pass on one CPU", figures["pass"]["one_cpu"]);
    }
    if (figures["pass"].isMember("flood")) {
        // The outer "flood" holds the pass figures measured under load; the "flood" inside it
        // describes the load itself, such as its datagrams per second.
        const Json::Value& flood = figures["pass"]["flood"];
        const double ratio = flood["ratio_to_sim_raw"].asDouble();
        std::cout << std::setprecision(1) << "  pass during a flood of "
                  << flood["flood"]["per_second"].asDouble()
                  << " datagrams/s: " << flood["median_us"].asDouble() << " us against a raw socket's "
                  << flood["sim_raw_socket"]["median_us"].asDouble() << " us: " << std::setprecision(2)
                  << ratio << "x, target " << kPassRatioTarget << "x " << atMost(ratio, kPassRatioTarget)
                  << " (" << flood["failed_passes"].asInt() << " passes lost)\n";
    }
    if (figures.isMember("end_to_end")) {
        const Json::Value& endToEnd = figures["end_to_end"];
        const double ratio = endToEnd["ratio_to_raw"].asDouble();
        std::cout << std::setprecision(1) << "  pass end to end (zevo-host, one device, "
                  << endToEnd["passes"].asUInt64() << " passes): " << endToEnd["median_us"].asDouble()
                  << " us against a raw socket's " << endToEnd["raw_median_us"].asDouble()
                  << " us: " << std::setprecision(2) << ratio << "x, target " << kEndToEndRatioTarget << "x "
                  << atMost(ratio, kEndToEndRatioTarget) << "\n";
    }
    if (figures.isMember("requests")) {
        const Json::Value& requests = figures["requests"];
        // One key serves three lookups: the client's figure, the raw socket's figure and, with
        // "_ratio" appended, their ratio, as in "syscalls_per_request_ratio".
        for (const auto& [name, key] :
             {std::pair<const char*, const char*>{"system calls", "syscalls_per_request"},
              {"context switches", "context_switches_per_request"}}) {
            const double ratio = requests[std::string(key) + "_ratio"].asDouble();
            std::cout << std::setprecision(2) << "  " << name << " per request: host client "
                      << requests["client"][key].asDouble() << ", raw socket "
                      << requests["raw_socket"][key].asDouble() << ": " << ratio << "x, target "
                      << kPerRequestRatioTarget << "x " << atMost(ratio, kPerRequestRatioTarget) << "\n";
        }
    }
    const auto printScale = [](const char* where, const Json::Value& scale) {
        const bool atTarget = scale["devices"].asUInt64() == kTargetDevices;
        // Without a bare fleet cpuRatio reads as 0, which atMost would call met. This flag keeps
        // that zero out of both the printed comparison and the verdict.
        const bool hasFleet = scale.isMember("cpu_ratio_to_bare_fleet");
        const double cpuRatio = scale["cpu_ratio_to_bare_fleet"].asDouble();
        std::cout << std::setprecision(4) << "  scale " << scale["devices"].asUInt64() << where
                  << ": on cycle " << scale["on_cycle_fraction"].asDouble() << ", " << std::setprecision(3)
                  << scale["host_cpu_cores"].asDouble() << " cores, " << std::setprecision(0)
                  << scale["host_cpu_us_per_device_round"].asDouble() << " us per device-round";
        if (hasFleet) {
            std::cout << " = " << std::setprecision(2) << cpuRatio << "x the bare fleet's "
                      << std::setprecision(0) << scale["bare_fleet"]["cpu_us_per_pass"].asDouble()
                      << " us per pass";
        }
        std::cout << ", " << std::setprecision(1) << scale["rss_kib_per_device"].asDouble()
                  << " KiB per device, " << 100 * scale["machine_steal_fraction"].asDouble() << "% stolen";
        if (atTarget) {
            // An entry with the live view on has no fleet of its own: its
            // CPU is shown, not judged.
            std::cout << " [on cycle " << atLeast(scale["on_cycle_fraction"].asDouble(), kOnCycleTarget)
                      << ", CPU "
                      << (hasFleet ? atMost(cpuRatio, kCpuRatioTarget) : std::string("not judged"))
                      << ", memory " << atMost(scale["rss_kib_per_device"].asDouble(), kRssKibPerDeviceTarget)
                      << "]";
        }
        std::cout << "\n";
    };
    // Needs no isMember guard, because an absent member is null and the loop then runs zero times.
    for (const Json::Value& scale : figures["scale_three_cpus"]) {
        printScale(" on three CPUs", scale);
    }
    for (const Json::Value& scale : figures["scale"]) {
        printScale("", scale);
        const bool atTarget = scale["devices"].asUInt64() == kTargetDevices;
        if (scale.isMember("live_view")) {
            const Json::Value& live = scale["live_view"];
            // At the target device count both conditions must hold: p99 within the limit and no
            // failed fetch, so fast answers cannot hide failures. At other counts the figures
            // appear with no verdict.
            for (const char* target : {"/api/devices", "/metrics"}) {
                const double p99 = live[target]["p99_ms"].asDouble();
                std::cout << std::setprecision(1) << "    with the live view fetched every "
                          << live["every_ms"].asInt() << " ms: " << target << " p99 " << p99 << " ms, target "
                          << kLiveViewAnswerMsTarget << " ms "
                          << (atTarget ? verdict(p99 <= kLiveViewAnswerMsTarget &&
                                                 live[target]["failures"].asUInt64() == 0)
                                       : "")
                          << "\n";
            }
        }
    }
    for (const Json::Value& round : figures["round"]) {
        const double nsPerRow = round["ns_per_row"].asDouble();
        std::cout << std::setprecision(0) << "  round mode " << round["mode"].asInt() << ", "
                  << round["rows"].asUInt64() << " rows: " << nsPerRow << " ns and " << std::setprecision(1)
                  << round["allocs_per_row"].asDouble() << " allocations per row, "
                  << verdict(nsPerRow < kNsPerRowTarget) << "\n";
    }
    if (figures.isMember("forward")) {
        const Json::Value& forward = figures["forward"];
        if (forward.isMember("ratio")) {
            std::cout << std::setprecision(1)
                      << "  round saved to history: " << forward["round_us_on"].asDouble()
                      << " us forwarding (" << std::setprecision(0) << forward["forwarded_per_s"].asDouble()
                      << " rows/s sent), " << std::setprecision(1) << forward["round_us_off"].asDouble()
                      << " us without: " << std::setprecision(2) << forward["ratio"].asDouble() << "x\n";
        } else {
            std::cout << "  round with forwarding skipped: " << forward["skipped"].asString() << "\n";
        }
    }
    if (figures.isMember("loss")) {
        const Json::Value& loss = figures["loss"];
        const auto fraction = [](const Json::Value& f) { return f["complete_fraction"].asDouble(); };
        std::cout << std::setprecision(2) << "  passes complete under " << 100 * loss["drop_rate"].asDouble()
                  << "% loss: default retries " << 100 * fraction(loss["default_retries"]) << "% of "
                  << loss["default_retries"]["passes"].asUInt64() << ", target "
                  << 100 * kCompleteUnderLossTarget << "% "
                  << atLeast(fraction(loss["default_retries"]), kCompleteUnderLossTarget) << "; ";
        if (loss.isMember("no_retries")) {
            // The 63% fits a pass of 23 requests with no retry at 2% loss: 0.98 to the power of 23
            // is about 0.63.
            std::cout << "apduRetries 0 " << 100 * fraction(loss["no_retries"]) << "% of "
                      << loss["no_retries"]["passes"].asUInt64() << " (about 63% expected)\n";
        } else {
            std::cout << "apduRetries 0 not measured: " << loss["no_retries_refused"].asString() << "\n";
        }
    }
    // Read without a guard because loadFigures either fills this part or throws before the summary
    // is reached.
    const Json::Value& load = figures["load"];
    const double loadRatio = load["ratio_to_read_ini"].asDouble();
    std::cout << std::setprecision(2) << "  settings load: " << load["init_setting_ms"].asDouble()
              << " ms against read_ini " << load["read_ini_ms"].asDouble() << " ms: " << loadRatio
              << "x, target " << kLoadRatioTarget << "x " << atMost(loadRatio, kLoadRatioTarget) << "\n";
}

// Reads the inputs, derives the machine, round and load figures, then writes and prints the
// result. Required options are fetched with at(), so leaving one out throws std::out_of_range and
// leads to the usage text; optional ones are tested with count first.
int run(const std::map<std::string, std::string>& paths) {
    const auto benchmarks = benchmarksByName(bench::readJsonFile(paths.at("--round")));
    Json::Value figures(Json::objectValue);
    figures["cores"] = std::thread::hardware_concurrency();
    figures["pass"] = bench::readJsonFile(paths.at("--pass"))["pass"];
    if (paths.count("--pass-one-cpu") != 0) {
        // Has to follow the assignment of figures["pass"] above, which would otherwise overwrite
        // this nested entry.
        figures["pass"]["one_cpu"] = bench::readJsonFile(paths.at("--pass-one-cpu"))["pass"];
    }
    figures["scale"] = bench::readJsonFile(paths.at("--scale"))["scale"];
    if (paths.count("--scale-three-cpus") != 0) {
        figures["scale_three_cpus"] = bench::readJsonFile(paths.at("--scale-three-cpus"))["scale"];
    }
    for (const char* part : {"requests", "end_to_end", "loss"}) {
        std::string option = std::string("--") + part;
        // Options use hyphens where the JSON members use underscores: "end_to_end" is looked up as
        // "--end-to-end" but stored under its own name.
        std::replace(option.begin(), option.end(), '_', '-');
        if (paths.count(option) != 0) {
            figures[part] = bench::readJsonFile(paths.at(option))[part];
        }
    }
    figures["machine"] = machineFigures(paths);
    figures["round"] = roundFigures(benchmarks);
    figures["load"] = loadFigures(benchmarks);
    if (paths.count("--forward") != 0) {
        figures["forward"] = forwardFigures(bench::readJsonFile(paths.at("--forward")));
    }
    // Written before printing, so the document is already on disk if the summary throws on a
    // member of an unexpected type.
    bench::writeJsonFile(paths.at("--out"), figures);
    printSummary(figures);
    std::cout << "  written to " << paths.at("--out") << std::endl;
    // A missed target does not change the exit code; callers that want to fail on one must read
    // the figures.
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> paths;
    // Arguments are taken in pairs. A last option without its value is dropped, and if it was
    // required, run ends in the usage text. A repeated option keeps its last value.
    for (int i = 1; i + 1 < argc; i += 2) {
        paths[argv[i]] = argv[i + 1];
    }
    // std::out_of_range derives from std::exception, so its handler must come first. It also
    // receives a missing load benchmark or an unknown time unit, so the usage text does not always
    // mean a wrong command line.
    try {
        return run(paths);
    } catch (const std::out_of_range&) {
        std::cerr << "usage: zevo-bench-report --round FILE --pass FILE [--pass-one-cpu FILE] --scale FILE"
                     " [--scale-three-cpus FILE] [--requests FILE] [--end-to-end FILE] [--loss FILE]"
                     " [--forward FILE] [--machine-start FILE] --out FILE"
                  << std::endl;
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "zevo-bench-report: " << error.what() << std::endl;
        return 2;
    }
}
