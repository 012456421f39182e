// zevo-bench-report: gathers the figures of one `make bench` run into one
// JSON document and prints them against their targets.
//
//   zevo-bench-report --round FILE --pass FILE [--pass-one-cpu FILE] --scale FILE
//                     [--forward FILE] --out FILE
//
// --round and --forward are Google Benchmark's JSON outputs of
// zevo-bench-round (--forward: its repeated round with and without
// forwarding); --pass and --scale are what zevo-bench-pass and
// zevo-bench-scale wrote.
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

#include <json/reader.h>

#include "bench/driver/figures.h"

namespace {

// The host's client against a minimal blocking socket, both against the
// same simulator.
constexpr double kPassRatioTarget = 1.05;
constexpr double kNsPerRowTarget = 1000.0;
constexpr double kLoadRatioTarget = 1.5;
constexpr double kOnCycleTarget = 0.999;
// The host's CPU per device-round against the bare client's CPU per pass.
constexpr double kCpuRatioTarget = 2.0;
constexpr double kRssKibPerDeviceTarget = 64.0;
constexpr Json::UInt64 kTargetDevices = 10000;
// The live view answers /api/devices and /metrics of 10,000 devices within
// this, while it is fetched every second.
constexpr double kLiveViewAnswerMsTarget = 100.0;

Json::Value readJson(const std::string& path) {
    std::ifstream file(path);
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    if (!file || !Json::parseFromStream(builder, file, &value, &errors)) {
        throw std::runtime_error("cannot read " + path + ": " + errors);
    }
    return value;
}

const char* verdict(bool met) {
    return met ? "met" : "MISSED";
}

// Google Benchmark's entries by name ("BM_RoundDoneThresholdMode/100").
std::map<std::string, Json::Value> benchmarksByName(const Json::Value& output) {
    std::map<std::string, Json::Value> byName;
    for (const Json::Value& entry : output["benchmarks"]) {
        byName[entry["name"].asString()] = entry;
    }
    return byName;
}

// Times in the entry's own unit, as nanoseconds.
double realTimeNs(const Json::Value& entry) {
    static const std::map<std::string, double> perUnit{{"ns", 1.0}, {"us", 1e3}, {"ms", 1e6}, {"s", 1e9}};
    return entry["real_time"].asDouble() * perUnit.at(entry["time_unit"].asString());
}

Json::Value roundFigures(const std::map<std::string, Json::Value>& benchmarks) {
    Json::Value rounds(Json::arrayValue);
    for (const auto& [name, entry] : benchmarks) {
        int mode = 0;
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
        round["ns_per_row"] = realTimeNs(entry) / entry["rows"].asDouble();
        round["allocs_per_row"] = entry["allocs_per_row"].asDouble();
        rounds.append(round);
    }
    return rounds;
}

Json::Value loadFigures(const std::map<std::string, Json::Value>& benchmarks) {
    const Json::Value& initSetting = benchmarks.at("BM_InitSettingDictionary");
    const Json::Value& readIni = benchmarks.at("BM_ReadIniDictionary");
    Json::Value load(Json::objectValue);
    load["entries"] = initSetting["entries"].asUInt64();
    load["init_setting_ms"] = realTimeNs(initSetting) / 1e6;
    load["read_ini_ms"] = realTimeNs(readIni) / 1e6;
    load["ratio_to_read_ini"] = realTimeNs(initSetting) / realTimeNs(readIni);
    return load;
}

// The medians of the repeated round saved to history, without forwarding
// and with; no figures when the round with forwarding was skipped.
Json::Value forwardFigures(const Json::Value& output) {
    std::map<std::string, double> medianUs;
    Json::Value figures(Json::objectValue);
    for (const Json::Value& entry : output["benchmarks"]) {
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
    if (off == medianUs.end() || on == medianUs.end()) {
        return figures;
    }
    figures["round_us_off"] = off->second;
    figures["round_us_on"] = on->second;
    figures["ratio"] = on->second / off->second;
    return figures;
}

void printSummary(const Json::Value& figures) {
    std::cout << std::fixed << "\nbench summary (" << figures["cores"].asUInt() << " cores)\n";
    const auto printPass = [](const char* name, const Json::Value& pass) {
        const double ratio = pass["ratio_to_sim_raw"].asDouble();
        std::cout << std::setprecision(1) << "  " << name << ": " << pass["median_us"].asDouble()
                  << " us against a raw socket's " << pass["sim_raw_socket"]["median_us"].asDouble()
                  << " us: " << std::setprecision(2) << ratio << "x, target " << kPassRatioTarget << "x "
                  << verdict(ratio <= kPassRatioTarget) << " (bare UDP " << std::setprecision(1)
                  << pass["bare_udp_median_us"].asDouble() << " us, the simulator alone "
                  << std::setprecision(2) << pass["sim_raw_ratio"].asDouble() << "x)\n";
    };
    printPass("pass", figures["pass"]);
    if (figures["pass"].isMember("one_cpu")) {
        printPass("pass on one CPU", figures["pass"]["one_cpu"]);
    }
    for (const Json::Value& scale : figures["scale"]) {
        const bool atTarget = scale["devices"].asUInt64() == kTargetDevices;
        const bool met = scale["on_cycle_fraction"].asDouble() >= kOnCycleTarget &&
                         scale["cpu_ratio_to_bare"].asDouble() <= kCpuRatioTarget &&
                         scale["rss_kib_per_device"].asDouble() <= kRssKibPerDeviceTarget;
        std::cout << std::setprecision(4) << "  scale " << scale["devices"].asUInt64() << ": on cycle "
                  << scale["on_cycle_fraction"].asDouble() << ", " << std::setprecision(3)
                  << scale["host_cpu_cores"].asDouble() << " cores, " << std::setprecision(0)
                  << scale["host_cpu_us_per_device_round"].asDouble()
                  << " us per device-round = " << std::setprecision(2)
                  << scale["cpu_ratio_to_bare"].asDouble() << "x the bare pass's, " << std::setprecision(1)
                  << scale["rss_kib_per_device"].asDouble() << " KiB per device, "
                  << 100 * scale["machine_steal_fraction"].asDouble() << "% stolen"
                  << (atTarget ? std::string(" ") + verdict(met) : std::string()) << "\n";
        if (scale.isMember("live_view")) {
            const Json::Value& live = scale["live_view"];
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
    const Json::Value& load = figures["load"];
    const double loadRatio = load["ratio_to_read_ini"].asDouble();
    std::cout << std::setprecision(2) << "  settings load: " << load["init_setting_ms"].asDouble()
              << " ms against read_ini " << load["read_ini_ms"].asDouble() << " ms: " << loadRatio
              << "x, target " << kLoadRatioTarget << "x " << verdict(loadRatio <= kLoadRatioTarget) << "\n";
}

int run(const std::map<std::string, std::string>& paths) {
    const auto benchmarks = benchmarksByName(readJson(paths.at("--round")));
    Json::Value figures(Json::objectValue);
    figures["cores"] = std::thread::hardware_concurrency();
    figures["pass"] = readJson(paths.at("--pass"))["pass"];
    if (paths.count("--pass-one-cpu") != 0) {
        figures["pass"]["one_cpu"] = readJson(paths.at("--pass-one-cpu"))["pass"];
    }
    figures["scale"] = readJson(paths.at("--scale"))["scale"];
    // A device-round is one pass and its record: its CPU against the bare
    // client's CPU per pass of the same run.
    const double bareCpuPerPass = figures["pass"]["bare_udp"]["cpu"]["client_cpu_us_per_pass"].asDouble();
    for (Json::Value& scale : figures["scale"]) {
        scale["cpu_ratio_to_bare"] = scale["host_cpu_us_per_device_round"].asDouble() / bareCpuPerPass;
    }
    figures["round"] = roundFigures(benchmarks);
    figures["load"] = loadFigures(benchmarks);
    if (paths.count("--forward") != 0) {
        figures["forward"] = forwardFigures(readJson(paths.at("--forward")));
    }
    bench::writeJsonFile(paths.at("--out"), figures);
    printSummary(figures);
    std::cout << "  written to " << paths.at("--out") << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> paths;
    for (int i = 1; i + 1 < argc; i += 2) {
        paths[argv[i]] = argv[i + 1];
    }
    try {
        return run(paths);
    } catch (const std::out_of_range&) {
        std::cerr << "usage: zevo-bench-report --round FILE --pass FILE [--pass-one-cpu FILE] --scale FILE"
                     " [--forward FILE] --out FILE"
                  << std::endl;
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "zevo-bench-report: " << error.what() << std::endl;
        return 2;
    }
}
