// SIGTERM to a runner whose devices mostly wait on equipment that never
// answers, each for up to its 30 s APDU time-out: the runner must end
// those waits at once, so it exits within a second on a quiet machine (the
// bound below allows for a loaded one), and leave every history row whole.
#include <gtest/gtest.h>

#include <signal.h>

#include <json/json.h>

#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "standin/bacnet/client/udp_transport.h"
#include "tests/faults/eventually.h"
#include "tests/faults/loopback_host.h"
#include "tests/faults/runner_process.h"
#include "tests/faults/simulator.h"
#include "tests/support/history_rows.h"
#include "tests/support/host_config_text.h"
#include "tests/support/scratch_directory.h"

namespace faults {
namespace {

using namespace std::chrono_literals;
using testing_support::queryRows;

constexpr unsigned kAnsweredDevices = 20;
constexpr unsigned kSilentDevices = 2000;
// A peer has 256 invoke IDs: 200 devices a peer keep well inside them.
constexpr unsigned kSilentPeers = 10;
constexpr unsigned kApduTimeoutMs = 30000;

// On a quiet machine the runner exits some 250 ms after the signal; ending
// 2,000 threads takes several times that on a loaded one (1.7 s, 2 s and
// 3.3 s under stress-ng, 1.1 to 3.9 s on a virtual machine whose
// hypervisor took a share of its processors), and ThreadSanitizer's
// bookkeeping of 4,000 threads' ends and joins adds seconds more (8.6 s
// alone, 13.9 s beside the rest of the suite). The bounds are set for
// those: they still lie below the 30 s time-out the test is about, which a
// stop that waits it out meets.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr auto kExitBound = std::chrono::seconds(25);
#else
constexpr auto kExitBound = std::chrono::seconds(10);
#endif

std::string fleetConfig(const std::string& answering, const std::vector<std::string>& silent) {
    Json::Value config = testing_support::hostConfig();
    for (unsigned k = 0; k < kAnsweredDevices + kSilentDevices; ++k) {
        testing_support::addDevice(
            config, 1000 + k, k < kAnsweredDevices ? answering : silent[k % silent.size()], kApduTimeoutMs);
    }
    return testing_support::configText(config);
}

TEST(StoppingRunner, SigtermEndsTheWaitsOfTwoThousandDevicesAtOnce) {
    Simulator equipment({"--bind", "127.0.0.1:0"});
    ASSERT_NE(equipment.port(), 0);
    // Equipment that takes every request and answers none.
    std::atomic<unsigned> unanswered{0};
    std::vector<std::unique_ptr<standin::UdpTransport>> silent;
    std::vector<std::string> silentAddresses;
    for (unsigned k = 0; k < kSilentPeers; ++k) {
        silent.push_back(std::make_unique<standin::UdpTransport>(standin::Ipv4Endpoint{kLoopback, 0}));
        silent.back()->receive([&](const standin::Ipv4Endpoint&, bacnet::ConstBytes) { ++unanswered; });
        silentAddresses.push_back(loopbackAddress(silent.back()->localEndpoint().port));
    }

    testing_support::ScratchDirectory scratch;
    const std::string config =
        scratch.write("fleet.json", fleetConfig(loopbackAddress(equipment.port()), silentAddresses));
    const std::string history = scratch.file("history.db");
    const std::string stderrPath = scratch.file("stderr.txt");
    auto runner = startRunner({"--config", config, "--history", history}, stderrPath, true);
    ASSERT_TRUE(waitForRounds(*runner, kAnsweredDevices)) << fileText(stderrPath);
    // The devices' lines from now on go nowhere, so the pipe never fills.
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(devNull, 0);
    runner->forwardOutputTo(devNull);
    // Every silent device has sent its first request and waits for it.
    ASSERT_TRUE(eventually([&] { return unanswered >= kSilentDevices; }, 60s)) << unanswered;

    const auto signalled = std::chrono::steady_clock::now();
    runner->sendSignal(SIGTERM);
    const std::optional<int> status = runner->waitForExit(60s);
    const auto took = std::chrono::steady_clock::now() - signalled;
    runner.reset();
    close(devNull);
    ASSERT_TRUE(status.has_value());
    // The silent devices completed no round: the run falls short, but it
    // ends cleanly.
    EXPECT_EQ(*status, 1) << fileText(stderrPath);
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    RecordProperty("exit_ms", static_cast<int>(tookMs));
    EXPECT_LT(took, kExitBound) << tookMs << " ms";

    EXPECT_EQ(queryRows(history, "PRAGMA integrity_check"), (std::vector<std::vector<std::string>>{{"ok"}}));
    const auto rows = queryRows(history, "SELECT data_id, length(record) FROM history");
    EXPECT_GE(rows.size(), kAnsweredDevices);
    for (const auto& row : rows) {
        EXPECT_LT(std::stoul(row[0]), 1000 + kAnsweredDevices)
            << "a row from a device that never got an answer";
        EXPECT_EQ(row[1], "46") << "a row that is no whole record";
    }
}

}  // namespace
}  // namespace faults
