// The runner as a site engineer meets it: each way bacnet-sim can let a
// device down gives exactly one `offline` line naming the cause and the
// point, and equipment that goes away and comes back gives one `offline`
// and one `online again` line, with --verbose one `pass failed` line per
// pass lost.
#include <gtest/gtest.h>

#include <signal.h>

#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/faults/loopback_host.h"
#include "tests/faults/runner_process.h"
#include "tests/faults/simulator.h"
#include "tests/support/host_config_text.h"
#include "tests/support/scratch_directory.h"

namespace faults {
namespace {

using namespace std::chrono_literals;
using testing_support::addDevice;
using testing_support::configText;
using testing_support::fileLines;

// Long enough that a loaded machine never times out an answer that comes.
constexpr unsigned kApduTimeoutMs = 1000;
// One retry: the cause tells the tries, and a lost point costs 2 s.
constexpr unsigned kApduRetries = 1;

std::string deviceEntry(Json::Value& config, unsigned dataId, unsigned short port) {
    addDevice(config, dataId, loopbackAddress(port), kApduTimeoutMs)["apduRetries"] = kApduRetries;
    return "zevo-host: data id " + std::to_string(dataId) + " (" + loopbackAddress(port) + "): ";
}

std::vector<std::string> linesWith(const std::vector<std::string>& lines, const std::string& part) {
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [&part](const std::string& line) { return line.find(part) != std::string::npos; });
    return found;
}

struct Fault {
    std::vector<std::string> options;
    std::string cause;
};

// A reply from another port and a wrong invoke ID are no answers: the
// client drops them and the request times out.
const std::string kTimeOut = "time-out after " + std::to_string(kApduRetries + 1) + " tries of " +
                             std::to_string(kApduTimeoutMs) + " ms";
const std::string kRefused = "send failed: Connection refused";
const std::string kOffline = "offline: ";
const std::string kFailing = "failing: ";
const Fault kFaults[] = {
    {{"--drop-instance", "3000246"}, kOffline + kTimeOut + " at analog-input 3000246"},
    {{"--error-instance", "3000258"}, kFailing + "error device/other at binary-input 3000258"},
    {{"--reject-instance", "3000244"}, kFailing + "reject other at analog-input 3000244"},
    {{"--abort-instance", "3000271"}, kFailing + "abort other at binary-input 3000271"},
    {{"--truncate-instance", "3000247"}, kFailing + "undecodable value at analog-input 3000247"},
    {{"--wrong-invoke-id-instance", "3000253"}, kOffline + kTimeOut + " at binary-input 3000253"},
    {{"--other-port-instance", "3000245"}, kOffline + kTimeOut + " at analog-input 3000245"},
    {{"--wrong-type-instance", "0:3000244"}, kFailing + "wrong value type unsigned at analog-input 3000244"},
    {{"--wrong-type-instance", "3:3000262"}, kFailing + "wrong value type real at binary-input 3000262"},
};

TEST(WhyDevicesFail, EachFaultGivesOneOfflineOrFailingLineWithItsCauseAndPoint) {
    testing_support::ScratchDirectory scratch;
    std::vector<std::unique_ptr<Simulator>> equipment;
    Json::Value config;
    config["bind"] = "127.0.0.1:0";
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < std::size(kFaults); ++i) {
        std::vector<std::string> options = {"--bind", "127.0.0.1:0"};
        options.insert(options.end(), kFaults[i].options.begin(), kFaults[i].options.end());
        equipment.push_back(std::make_unique<Simulator>(options));
        ASSERT_NE(equipment.back()->port(), 0) << kFaults[i].options[0];
        expected.push_back(deviceEntry(config, 450 + i, equipment.back()->port()) + kFaults[i].cause);
    }
    // Long enough for every device's first pass to fail (two tries of a
    // point at most), well short of the second (after the plug-in's 5 s
    // pause): one line each either way.
    const auto runner = startRunner(
        {"--config", scratch.write("site.json", configText(config)), "--history", scratch.file("history.db"),
         "--records", scratch.file("records.jsonl"), "--seconds", "4"},
        scratch.file("stderr.txt"), false);
    ASSERT_EQ(runner->waitForExit(30s), 1);
    // Every pass failed at its faulty point: nothing was posted.
    EXPECT_TRUE(fileLines(scratch.file("records.jsonl")).empty());

    const std::vector<std::string> err = fileLines(scratch.file("stderr.txt"));
    std::vector<std::string> told = linesWith(err, ": offline: ");
    const std::vector<std::string> failing = linesWith(err, ": failing: ");
    told.insert(told.end(), failing.begin(), failing.end());
    std::sort(told.begin(), told.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(told, expected);
    EXPECT_TRUE(linesWith(err, ": pass failed: ").empty());
    EXPECT_TRUE(linesWith(err, ": online again").empty());
}

// A runner whose standard output (the plug-in's lines) the test reads as it
// comes, to know when rounds complete and passes fail.
struct WatchedRunner {
    std::unique_ptr<standin::ChildProcess> process;
    std::string stderrPath;
    std::vector<std::string> out;

    // Takes in what the runner wrote, for at most `wait`.
    void read(std::chrono::milliseconds wait) {
        while (const auto line = process->readLine(wait)) {
            out.push_back(*line);
            wait = 0ms;
        }
    }
    std::size_t count(const std::string& line) const { return std::count(out.begin(), out.end(), line); }
    std::size_t rounds() const {
        return std::count_if(out.begin(), out.end(),
                             [](const std::string& l) { return l.rfind("rvSize is ", 0) == 0; });
    }
};

// Reads all runners until `done` holds for each, or the time is up.
template <typename Done>
bool watchUntil(std::vector<WatchedRunner>& runners, Done done, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        bool all = true;
        for (WatchedRunner& runner : runners) {
            runner.read(50ms);
            all = all && done(runner);
        }
        if (all) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
    }
}

TEST(WhyDevicesFail, EquipmentStoppedAndStartedAgainGivesOneOfflineAndOneOnlineLine) {
    testing_support::ScratchDirectory scratch;
    auto equipment = Simulator::onRestartablePort();
    const unsigned short port = equipment->port();
    ASSERT_NE(port, 0);

    // Two runners on the same equipment, one of them verbose: both lose the
    // same outage, each counts its own passes.
    std::vector<WatchedRunner> runners;
    std::vector<std::string> names;
    for (const bool verbose : {false, true}) {
        Json::Value config;
        config["bind"] = "127.0.0.1:0";
        const std::string name = verbose ? "verbose" : "quiet";
        names.push_back(deviceEntry(config, 7, port));
        std::vector<std::string> arguments = {"--config", scratch.write(name + ".json", configText(config)),
                                              "--history", scratch.file(name + ".db")};
        if (verbose) {
            arguments.push_back("--verbose");
        }
        const std::string stderrPath = scratch.file(name + ".err");
        runners.push_back(WatchedRunner{startRunner(arguments, stderrPath, true), stderrPath, {}});
    }
    ASSERT_TRUE(watchUntil(
        runners, [](const WatchedRunner& r) { return r.rounds() >= 1; }, 20s));

    equipment.reset();
    // Two passes lost each (one pause of 5 s between them), then the
    // equipment is back on its port.
    ASSERT_TRUE(watchUntil(
        runners, [](const WatchedRunner& r) { return r.count("receive failed") >= 2; }, 30s));
    equipment = std::make_unique<Simulator>(std::vector<std::string>{"--bind", loopbackAddress(port)});
    ASSERT_EQ(equipment->port(), port);
    std::vector<std::size_t> roundsBefore;
    for (const WatchedRunner& runner : runners) {
        roundsBefore.push_back(runner.rounds());
    }
    ASSERT_TRUE(watchUntil(
        runners, [&](const WatchedRunner& r) { return r.rounds() > roundsBefore[&r - runners.data()]; },
        30s));

    for (std::size_t i = 0; i < runners.size(); ++i) {
        WatchedRunner& runner = runners[i];
        runner.process->sendSignal(SIGTERM);
        runner.read(100ms);
        ASSERT_EQ(runner.process->waitForExit(30s), 0);
        runner.read(0ms);
        SCOPED_TRACE(i == 0 ? "quiet" : "verbose");
        // The plug-in's own lines say how many passes were lost.
        const std::size_t lost = runner.count("receive failed");
        ASSERT_GE(lost, 2u);
        const std::vector<std::string> err = fileLines(runner.stderrPath);
        const std::vector<std::string> offline = linesWith(err, ": offline: ");
        ASSERT_EQ(offline.size(), 1u);
        // Stopped equipment's port is closed: loopback says so at once, to
        // the device's connected socket, on the first point.
        EXPECT_EQ(offline[0], names[i] + "offline: " + kRefused + " at binary-input 3000253");
        EXPECT_EQ(linesWith(err, ": online again"),
                  std::vector<std::string>{names[i] + "online again after " + std::to_string(lost) +
                                           " failed passes"});
        const std::vector<std::string> passFailed = linesWith(err, ": pass failed: ");
        EXPECT_EQ(passFailed.size(), i == 0 ? 0u : lost);
        for (const std::string& line : passFailed) {
            EXPECT_EQ(line, names[i] + "pass failed: " + kRefused + " at binary-input 3000253");
        }
    }
}

}  // namespace
}  // namespace faults
