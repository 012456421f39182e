// zevo-bench-pass: the time of one 23-point pass through the host's BACnet
// client and its socket against bacnet-sim on loopback, against the bare
// UDP limit measured in the same run. The three kinds of pass take turns,
// so that whatever else the machine does weighs on all of them alike:
//   bare    two minimal sockets, the physical limit;
//   sim     a minimal socket against bacnet-sim: the simulator's own share;
//   client  the host's client against bacnet-sim: one session, which as
//           its peer's first sends from the host's own port.
//
// With --flood PATH, the three kinds take turns once more, for --flood-seconds
// and at least a hundred turns, while zevo-bench-flood sends --flood-rate
// stray datagrams a second at every UDP port the client holds (its port and
// any socket of its sessions).
//
// With --only client|raw, nothing is timed: N passes of that kind against
// the simulator at --sim-port, for a counter of system calls (perf stat)
// wrapped around this process.
//
//   zevo-bench-pass --sim PATH --passes N --out FILE [--flood PATH --flood-rate R --flood-seconds S]
//   zevo-bench-pass --only client|raw --sim-port PORT --passes N
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "acquisition/point_table.h"
#include "bench/driver/figures.h"
#include "bench/driver/process_usage.h"
#include "bench/driver/sim_process.h"
#include "bench/driver/spawned_process.h"
#include "bench/driver/udp_ports.h"
#include "bench/wire/bare_udp.h"
#include "standin/bacnet/client/bacnet_ip_client.h"
#include "standin/bacnet/client/udp_transport.h"

namespace {

constexpr int kWarmUpPasses = 20;
constexpr std::chrono::milliseconds kApduTimeout{1000};

// A flood lasts at most this much longer than asked, whatever the passes
// take.
constexpr int kFloodSecondsOver = 30;

struct Options {
    std::string simPath;
    int passes = 0;
    std::string outPath;
    std::string floodPath;
    long floodRate = 10000;
    int floodSeconds = 10;
    std::string only;
    std::uint16_t simPort = 0;
};

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--sim") {
            options.simPath = argv[i + 1];
        } else if (name == "--passes") {
            options.passes = std::atoi(argv[i + 1]);
        } else if (name == "--out") {
            options.outPath = argv[i + 1];
        } else if (name == "--flood") {
            options.floodPath = argv[i + 1];
        } else if (name == "--flood-rate") {
            options.floodRate = std::atol(argv[i + 1]);
        } else if (name == "--flood-seconds") {
            options.floodSeconds = std::atoi(argv[i + 1]);
        } else if (name == "--only") {
            options.only = argv[i + 1];
        } else if (name == "--sim-port") {
            options.simPort = static_cast<std::uint16_t>(std::atoi(argv[i + 1]));
        } else {
            throw std::invalid_argument("unknown option " + name);
        }
    }
    const bool counted = (options.only == "client" || options.only == "raw") && options.simPort != 0;
    const bool timed = options.only.empty() && !options.simPath.empty() && !options.outPath.empty() &&
                       options.floodRate > 0 && options.floodSeconds > 0;
    if (options.passes <= 0 || !(counted || timed)) {
        throw std::invalid_argument(
            "usage: zevo-bench-pass --sim PATH --passes N --out FILE [--flood PATH --flood-rate R "
            "--flood-seconds S]\n"
            "       zevo-bench-pass --only client|raw --sim-port PORT --passes N");
    }
    return options;
}

std::optional<std::chrono::nanoseconds> timeClientPass(standin::BacnetSession& session) {
    const auto start = std::chrono::steady_clock::now();
    const auto read = [&session](BACnetObjectType type, std::uint32_t instance) {
        return session.sendReadProperty(type, instance, vatu::kPolledProperty, vatu::kPolledArrayIndex) &&
               session.receive().has_value();
    };
    for (const std::uint32_t instance : vatu::kBinaryInputInstances) {
        if (!read(OBJECT_BINARY_INPUT, instance)) {
            return std::nullopt;
        }
    }
    for (const std::uint32_t instance : vatu::kAnalogInputInstances) {
        if (!read(OBJECT_ANALOG_INPUT, instance)) {
            return std::nullopt;
        }
    }
    return std::chrono::steady_clock::now() - start;
}

struct PassSeries {
    std::vector<double> microseconds;
    int failed = 0;

    void add(const std::optional<std::chrono::nanoseconds>& duration, bool counted) {
        if (!duration) {
            failed += counted ? 1 : 0;
        } else if (counted) {
            microseconds.push_back(std::chrono::duration<double, std::micro>(*duration).count());
        }
    }
    double median() const { return bench::percentile(microseconds, 0.5); }
    double p90() const { return bench::percentile(microseconds, 0.9); }
};

double cpuSeconds(const rusage& usage) {
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ownCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return cpuSeconds(usage);
}

// CPU time per pass on each side, over passes run one kind at a time, so
// that each side's time belongs to that kind alone: this process (the
// client's thread) and the answering process.
template <typename Pass>
Json::Value cpuPerPass(int passes, pid_t peer, Pass pass) {
    const double ownBefore = ownCpuSeconds();
    const double peerBefore = bench::readProcessUsage(peer).cpuSeconds;
    for (int k = 0; k < passes; ++k) {
        pass();
    }
    Json::Value figures(Json::objectValue);
    figures["client_cpu_us_per_pass"] = (ownCpuSeconds() - ownBefore) * 1e6 / passes;
    figures["peer_cpu_us_per_pass"] = (bench::readProcessUsage(peer).cpuSeconds - peerBefore) * 1e6 / passes;
    return figures;
}

Json::Value seriesFigures(const PassSeries& series) {
    Json::Value figures(Json::objectValue);
    figures["median_us"] = series.median();
    figures["p90_us"] = series.p90();
    figures["failed_passes"] = series.failed;
    return figures;
}

// The three kinds of pass taking turns, each kind's series.
struct Turns {
    PassSeries bare;
    PassSeries simRaw;
    PassSeries client;
};

// At least `passes` turns after the warm-up, and on until `atLeast` has
// passed since the first.
Turns takeTurns(int passes, bench::BlockingUdpSocket& bareSocket, bench::BlockingUdpSocket& simSocket,
                standin::BacnetSession& session, const bench::PassDatagrams& pass,
                std::chrono::seconds atLeast = std::chrono::seconds(0)) {
    Turns turns;
    const auto until = std::chrono::steady_clock::now() + atLeast;
    for (int round = -kWarmUpPasses; round < passes || std::chrono::steady_clock::now() < until; ++round) {
        const bool counted = round >= 0;
        turns.bare.add(bench::timeBarePass(bareSocket, pass), counted);
        turns.simRaw.add(bench::timeBarePass(simSocket, pass), counted);
        turns.client.add(timeClientPass(session), counted);
    }
    return turns;
}

// The turns again while zevo-bench-flood aims at every UDP port of this
// process but the two minimal sockets' own: the client's port and its
// sessions' sockets.
Json::Value floodedTurns(const Options& options, bench::BlockingUdpSocket& bareSocket,
                         bench::BlockingUdpSocket& simSocket, standin::BacnetSession& session,
                         const bench::PassDatagrams& pass) {
    std::string ports;
    for (const std::uint16_t port : bench::udpPortsOf(getpid())) {
        if (port != bareSocket.localPort() && port != simSocket.localPort()) {
            ports += (ports.empty() ? "" : ",") + std::to_string(port);
        }
    }
    if (ports.empty()) {
        throw std::runtime_error("the client holds no UDP port to flood");
    }
    const std::string floodOut =
        (std::filesystem::temp_directory_path() / ("zevo-bench-flood-" + std::to_string(getpid()) + ".json"))
            .string();
    Turns turns;
    Json::Value flood;
    {
        bench::SpawnedProcess flooder(
            {options.floodPath, "--ports", ports, "--rate", std::to_string(options.floodRate), "--count",
             std::to_string(options.floodRate * (options.floodSeconds + kFloodSecondsOver))},
            bench::SpawnedProcess::Outputs{floodOut, "", ""});
        turns =
            takeTurns(100, bareSocket, simSocket, session, pass, std::chrono::seconds(options.floodSeconds));
        flooder.stop(std::chrono::seconds(10));
        flood = bench::readJsonFile(floodOut);
        std::remove(floodOut.c_str());
    }
    Json::Value figures(Json::objectValue);
    figures["median_us"] = turns.client.median();
    figures["p90_us"] = turns.client.p90();
    figures["failed_passes"] = turns.client.failed;
    figures["bare_udp_median_us"] = turns.bare.median();
    figures["sim_raw_socket"] = seriesFigures(turns.simRaw);
    figures["ratio_to_sim_raw"] = turns.client.median() / turns.simRaw.median();
    figures["flooded_ports"] = ports;
    figures["flood"] = flood;
    std::cout << std::fixed << std::setprecision(1) << "  during a flood of "
              << flood["per_second"].asDouble() << " datagrams/s for " << flood["seconds"].asDouble()
              << " s at ports " << ports << ": host client " << turns.client.median() << " us, raw socket "
              << turns.simRaw.median() << " us (" << std::setprecision(2)
              << figures["ratio_to_sim_raw"].asDouble() << "x, target 1.05x); " << turns.client.failed
              << " client passes lost an answer\n";
    return figures;
}

// Passes of one kind and nothing else, for a count of their system calls.
int runOnly(const Options& options) {
    const bench::PassDatagrams pass = bench::passDatagrams();
    const standin::Ipv4Endpoint sim{0x7F000001, options.simPort};
    if (options.only == "raw") {
        bench::BlockingUdpSocket socket(options.simPort);
        for (int k = 0; k < options.passes; ++k) {
            if (!bench::timeBarePass(socket, pass)) {
                return 1;
            }
        }
        return 0;
    }
    standin::BacnetIpClient client(
        std::make_shared<standin::UdpTransport>(standin::Ipv4Endpoint{0x7F000001, 0}));
    const std::unique_ptr<standin::BacnetSession> session =
        client.openSession(sim, standin::ApduTiming{kApduTimeout});
    if (!session) {
        throw std::runtime_error("the client opens no session with " + standin::toString(sim));
    }
    for (int k = 0; k < options.passes; ++k) {
        if (!timeClientPass(*session)) {
            return 1;
        }
    }
    return 0;
}

int run(const Options& options) {
    if (!options.only.empty()) {
        return runOnly(options);
    }
    const bench::PassDatagrams pass = bench::passDatagrams();
    // Forked before any thread of this process starts.
    const bench::BareUdpResponder responder(pass);
    const bench::SimProcess sim(options.simPath);

    bench::BlockingUdpSocket bareSocket(responder.port());
    bench::BlockingUdpSocket simSocket(sim.endpoint().port);
    standin::BacnetIpClient client(
        std::make_shared<standin::UdpTransport>(standin::Ipv4Endpoint{0x7F000001, 0}));
    const std::unique_ptr<standin::BacnetSession> session =
        client.openSession(sim.endpoint(), standin::ApduTiming{kApduTimeout});
    if (!session) {
        throw std::runtime_error("the client opens no session with " + standin::toString(sim.endpoint()));
    }

    const Turns turns = takeTurns(options.passes, bareSocket, simSocket, *session, pass);
    const PassSeries& bare = turns.bare;
    const PassSeries& simRaw = turns.simRaw;
    const PassSeries& clientPasses = turns.client;

    Json::Value figures(Json::objectValue);
    Json::Value& passFigures = figures["pass"];
    passFigures["passes"] = options.passes;
    passFigures["median_us"] = clientPasses.median();
    passFigures["p90_us"] = clientPasses.p90();
    passFigures["failed_passes"] = clientPasses.failed;
    passFigures["bare_udp_median_us"] = bare.median();
    passFigures["ratio"] = clientPasses.median() / bare.median();
    // The target: the host's client against a minimal blocking socket,
    // both talking to the same simulator.
    passFigures["ratio_to_sim_raw"] = clientPasses.median() / simRaw.median();
    passFigures["bare_udp"] = seriesFigures(bare);
    passFigures["sim_raw_socket"] = seriesFigures(simRaw);
    passFigures["sim_raw_ratio"] = simRaw.median() / bare.median();
    passFigures["bare_udp"]["cpu"] =
        cpuPerPass(options.passes, responder.pid(), [&] { bench::timeBarePass(bareSocket, pass); });
    passFigures["cpu"] = cpuPerPass(options.passes, sim.pid(), [&] { timeClientPass(*session); });
    const double bareCpu = passFigures["bare_udp"]["cpu"]["client_cpu_us_per_pass"].asDouble();
    const double clientCpu = passFigures["cpu"]["client_cpu_us_per_pass"].asDouble();
    bench::writeJsonFile(options.outPath, figures);

    std::cout << std::fixed << std::setprecision(1) << "pass latency over " << options.passes
              << " passes of 23 points (median, p90):\n"
              << "  bare UDP limit      " << bare.median() << " us, " << bare.p90() << " us\n"
              << "  raw socket vs sim   " << simRaw.median() << " us, " << simRaw.p90() << " us ("
              << std::setprecision(2) << simRaw.median() / bare.median() << "x)\n"
              << std::setprecision(1) << "  host client vs sim  " << clientPasses.median() << " us, "
              << clientPasses.p90() << " us (" << std::setprecision(2)
              << clientPasses.median() / bare.median() << "x the limit, "
              << clientPasses.median() / simRaw.median() << "x the raw socket, target 1.05x)\n"
              << std::setprecision(1) << "  CPU per pass on the client's side: bare " << bareCpu
              << " us, host client " << clientCpu << " us\n";
    const int failed = bare.failed + simRaw.failed + clientPasses.failed;
    if (failed > 0) {
        std::cout << "  " << failed << " passes lost an answer\n";
    }
    if (!options.floodPath.empty()) {
        passFigures["flood"] = floodedTurns(options, bareSocket, simSocket, *session, pass);
        bench::writeJsonFile(options.outPath, figures);
    }
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(parseOptions(argc, argv));
    } catch (const std::exception& error) {
        std::cerr << "zevo-bench-pass: " << error.what() << std::endl;
        return 2;
    }
}
