// A host polling one simulator while another socket on the same machine
// sends it 10,000 stray datagrams a second for 20 s. The host reads its
// port whether a device waits or not and drops what answers nothing, so
// the flood leaves no queue behind: the first pass that starts after it
// ends completes, and so does every pass after that. Meanwhile the host's
// memory and processor time stay bounded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <json/json.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "standin/bacnet/client/udp_transport.h"
#include "tests/faults/loopback_host.h"
#include "tests/faults/runner_process.h"
#include "tests/faults/simulator.h"
#include "tests/support/host_config_text.h"
#include "tests/support/resident_size.h"
#include "tests/support/scratch_directory.h"

namespace faults {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kFlood = 20s;
constexpr int kDatagramsPerSecond = 10000;
constexpr int kFloodSenders = 8;
// Passes that must complete after the flood, the first one included.
constexpr int kPassesAfter = 2;

// A loopback port that was free a moment ago, for the host to bind: the
// flood needs to know where the host listens before it starts.
unsigned short freePort() {
    const standin::UdpTransport probe{standin::Ipv4Endpoint{kLoopback, 0}};
    return probe.localEndpoint().port;
}

std::string hostConfig(unsigned short hostPort, unsigned short simPort) {
    Json::Value config = testing_support::hostConfig(loopbackAddress(hostPort));
    testing_support::addDevice(config, 700, loopbackAddress(simPort), 1000);
    return testing_support::configText(config);
}

// The host's processor time (user and system) in clock ticks, and its
// resident size in KiB, from /proc.
struct Usage {
    long ticks = 0;
    long residentKib = 0;
};

Usage usageOf(pid_t pid) {
    Usage usage;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command's closing parenthesis: state is field 3,
    // utime and stime fields 14 and 15.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number >= 14) {
            usage.ticks += std::stol(field);
        }
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            usage.residentKib = std::stol(line.substr(6));
        }
    }
    return usage;
}

// One pass as the device's lines tell it: when it started and whether it
// closed a round.
struct Pass {
    Clock::time_point started;
    bool complete = false;
    bool ended = false;
};

TEST(StrayTraffic, AFloodOfStrayDatagramsLeavesThePassesAfterItOnCycle) {
    Simulator equipment({"--bind", "127.0.0.1:0"});
    ASSERT_NE(equipment.port(), 0);
    const unsigned short hostPort = freePort();
    testing_support::ScratchDirectory scratch;
    const std::string config = scratch.write("host.json", hostConfig(hostPort, equipment.port()));
    const std::string stderrPath = scratch.file("stderr.txt");
    const auto runner =
        startRunner({"--config", config, "--history", scratch.file("history.db")}, stderrPath, true);
    ASSERT_TRUE(waitForRounds(*runner, 1)) << fileText(stderrPath);

    // The flood: an I-Am (well formed, answering nothing) from several
    // ports, so that it reaches every socket of the host's port, at an even
    // rate, bounded in count and time.
    std::atomic<bool> flooding{true};
    std::atomic<long> floodSent{0};
    std::thread flood([&] {
        std::vector<std::unique_ptr<standin::UdpTransport>> senders;
        for (int k = 0; k < kFloodSenders; ++k) {
            senders.push_back(std::make_unique<standin::UdpTransport>(standin::Ipv4Endpoint{kLoopback, 0}));
        }
        const std::vector<std::uint8_t> iAm = {0x81, 0x0a, 0x00, 0x14, 0x01, 0x00, 0x10, 0x00, 0xc4, 0x02,
                                               0x00, 0x00, 0x01, 0x22, 0x05, 0xc4, 0x91, 0x00, 0x21, 0x0f};
        const standin::Ipv4Endpoint host{kLoopback, hostPort};
        const auto start = Clock::now();
        constexpr long kTotal =
            kDatagramsPerSecond * std::chrono::duration_cast<std::chrono::seconds>(kFlood).count();
        for (long sent = 0; sent < kTotal && Clock::now() - start < kFlood + 5s; ++sent) {
            // Each millisecond's share goes out, then the flood waits for the next.
            if (sent % (kDatagramsPerSecond / 1000) == 0) {
                std::this_thread::sleep_until(
                    start + std::chrono::microseconds(sent * 1000000 / kDatagramsPerSecond));
            }
            senders[sent % kFloodSenders]->send(host, bacnet::ConstBytes{iAm.data(), iAm.size()});
            floodSent = sent + 1;
        }
        flooding = false;
    });

    const auto floodStarted = Clock::now();
    const Usage before = usageOf(runner->pid());
    long peakResidentKib = before.residentKib;
    Clock::time_point floodEnded{};
    Usage atFloodEnd;
    std::vector<Pass> passes;
    int completeAfter = 0;
    while (completeAfter < kPassesAfter) {
        const std::optional<std::string> line = runner->readLine(100ms);
        if (flooding) {
            peakResidentKib = std::max(peakResidentKib, usageOf(runner->pid()).residentKib);
        } else if (floodEnded == Clock::time_point{}) {
            floodEnded = Clock::now();
            atFloodEnd = usageOf(runner->pid());
        }
        ASSERT_LT(Clock::now() - floodStarted, kFlood + 60s) << "the passes after the flood never came";
        if (!line) {
            continue;
        }
        if (*line == "vatu_korm1::RefreshStatus") {
            passes.push_back(Pass{Clock::now()});
        } else if (!passes.empty() && !passes.back().ended &&
                   (line->rfind("rvSize is ", 0) == 0 || *line == "receive failed" ||
                    *line == "send failed")) {
            passes.back().ended = true;
            passes.back().complete = line->rfind("rvSize is ", 0) == 0;
            if (floodEnded != Clock::time_point{} && passes.back().started > floodEnded) {
                ASSERT_TRUE(passes.back().complete) << "pass " << passes.size() << " after the flood failed";
                ++completeAfter;
            }
        }
    }
    flood.join();
    EXPECT_EQ(floodSent, kDatagramsPerSecond * 20);

    // Reading and dropping 10,000 small datagrams a second takes a small
    // share of one processor, and no memory that grows with them.
    const double floodSeconds = std::chrono::duration<double>(floodEnded - floodStarted).count();
    const double cores =
        static_cast<double>(atFloodEnd.ticks - before.ticks) / sysconf(_SC_CLK_TCK) / floodSeconds;
    EXPECT_LT(cores, 0.5) << "the host's processor share during the flood";
    if (::test::kResidentSizeTells) {
        EXPECT_LT(peakResidentKib - before.residentKib, 16 * 1024) << "resident KiB grew by";
    }
    int completeDuring = 0;
    for (const Pass& pass : passes) {
        completeDuring += pass.complete && pass.started < floodEnded ? 1 : 0;
    }
    EXPECT_GE(completeDuring, 1) << "no pass completed while the flood went on";
}

}  // namespace
}  // namespace faults
