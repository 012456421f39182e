// SIGHUP reads the configuration again: a running host with three devices,
// each polling a simulator of its own, is told of a file that adds one,
// removes one, changes one and keeps one, then of a file that does not
// load, then of one that removes a device more.
#include <gtest/gtest.h>

#include <json/json.h>

#include <csignal>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "standin/os/child_process.h"
#include "tests/live/loopback_client.h"
#include "tests/support/host_config_text.h"
#include "tests/support/scratch_directory.h"

namespace {

using namespace std::chrono_literals;
using standin::ChildOutputs;
using standin::ChildProcess;
using testing_support::fileLines;

// Waits until `done` holds, long enough for a loaded machine; whether it did.
bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

std::size_t entriesIn(const std::string& directory) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) {
        ++count;
    }
    return count;
}

class ReloadTest : public testing::Test {
protected:
    // A simulator on a free loopback port that logs every ReadProperty to
    // `log`; its address.
    std::string startSimulator(const std::string& log) {
        ChildOutputs outputs;
        outputs.pipeStdout = true;
        simulators.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{BACNET_SIM_PATH, "--bind", "127.0.0.1:0", "--log", scratch.file(log)},
            outputs));
        const std::optional<std::string> line = simulators.back()->readLine(10s);
        EXPECT_TRUE(line && line->rfind("listening 127.0.0.1:", 0) == 0) << line.value_or("(nothing)");
        return line ? line->substr(std::string("listening ").size()) : "";
    }

    std::size_t requestsTo(const std::string& log) const { return fileLines(scratch.file(log)).size(); }

    // (data id, address, apduTimeoutMs) for each device.
    void writeConfig(const std::vector<std::tuple<unsigned, std::string, unsigned>>& devices) {
        Json::Value config = testing_support::hostConfig();
        for (const auto& [dataId, address, timeout] : devices) {
            testing_support::addDevice(config, dataId, address, timeout);
        }
        scratch.write("site.json", testing_support::configText(config));
    }

    void startHost() {
        ChildOutputs outputs;
        outputs.stderrPath = scratch.file("stderr.txt");
        outputs.stdoutPath = "/dev/null";
        host = std::make_unique<ChildProcess>(
            std::vector<std::string>{ZEVO_HOST_PATH, "--config", scratch.file("site.json"), "--records",
                                     records, "--history", scratch.file("history.db"), "--http",
                                     "127.0.0.1:0"},
            outputs);
    }

    std::string standardError() const {
        std::string text;
        for (const std::string& line : fileLines(scratch.file("stderr.txt"))) {
            text += line + "\n";
        }
        return text;
    }

    bool saidLine(const std::string& line) const {
        return standardError().find("\n" + line + "\n") != std::string::npos ||
               standardError().rfind(line + "\n", 0) == 0;
    }

    std::size_t recordsOf(unsigned dataId) const {
        std::size_t count = 0;
        for (const std::string& line : fileLines(records)) {
            count += line.rfind("{\"dataId\":" + std::to_string(dataId) + ",", 0) == 0 ? 1 : 0;
        }
        return count;
    }

    // The rounds the live view's metrics give the device; -1 for a device
    // they do not show.
    long roundsShown(unsigned dataId) {
        std::smatch port;
        const std::string errors = standardError();
        if (!std::regex_search(errors, port, std::regex("live view at http://127\\.0\\.0\\.1:([0-9]+)/"))) {
            return -1;
        }
        const std::string metrics =
            testing_support::getOnce(static_cast<std::uint16_t>(std::stoul(port[1])), "/metrics", 10s);
        std::smatch rounds;
        if (!std::regex_search(metrics, rounds,
                               std::regex("\nzevo_device_rounds_total\\{data_id=\"" + std::to_string(dataId) +
                                          "\"\\} ([0-9]+)"))) {
            return -1;
        }
        return std::stol(rounds[1]);
    }

    std::size_t threads() const { return entriesIn("/proc/" + std::to_string(host->pid()) + "/task"); }
    std::size_t descriptors() const { return entriesIn("/proc/" + std::to_string(host->pid()) + "/fd"); }

    testing_support::ScratchDirectory scratch;
    const std::string records = scratch.file("records.jsonl");
    std::vector<std::unique_ptr<ChildProcess>> simulators;
    std::unique_ptr<ChildProcess> host;
};

TEST_F(ReloadTest, AddsRemovesRestartsAndKeepsDevicesAndRefusesABrokenFile) {
    const std::string kept = startSimulator("kept.log");
    const std::string removed = startSimulator("removed.log");
    const std::string changedBefore = startSimulator("changed-before.log");
    const std::string changedAfter = startSimulator("changed-after.log");
    const std::string added = startSimulator("added.log");
    writeConfig({{300, kept, 1000}, {301, removed, 1000}, {302, changedBefore, 1000}});
    startHost();
    ASSERT_TRUE(eventually([&] { return recordsOf(300) >= 2 && recordsOf(301) >= 2 && recordsOf(302) >= 2; }))
        << standardError();
    const std::size_t threadsOfThree = threads();
    const std::size_t descriptorsOfThree = descriptors();
    const long keptRounds = roundsShown(300);
    ASSERT_GE(keptRounds, 2) << standardError();

    writeConfig({{300, kept, 1000}, {302, changedAfter, 2000}, {303, added, 1000}});
    host->sendSignal(SIGHUP);
    ASSERT_TRUE(eventually([&] { return saidLine("zevo-host: reload: added data id 303"); }))
        << standardError();
    EXPECT_TRUE(saidLine("zevo-host: signal SIGHUP: reopening the files written, reading the config again"));
    EXPECT_TRUE(saidLine("zevo-host: reload: removed data id 301")) << standardError();
    EXPECT_TRUE(saidLine("zevo-host: reload: restarted data id 302")) << standardError();
    EXPECT_FALSE(saidLine("zevo-host: reload: restarted data id 300")) << standardError();
    // Once the new devices have polled, the old equipment's logs have
    // taken what was sent before the reload; two cycles later they must
    // not have grown.
    const std::size_t changed = recordsOf(302);
    ASSERT_TRUE(eventually([&] { return recordsOf(303) >= 1 && recordsOf(302) >= changed + 1; }))
        << standardError();
    const std::size_t removedRequests = requestsTo("removed.log");
    const std::size_t changedBeforeRequests = requestsTo("changed-before.log");
    ASSERT_TRUE(eventually([&] { return recordsOf(303) >= 3 && recordsOf(302) >= changed + 3; }))
        << standardError();
    EXPECT_GT(requestsTo("added.log"), 0u);
    EXPECT_GT(requestsTo("changed-after.log"), 0u);
    EXPECT_EQ(requestsTo("removed.log"), removedRequests);
    EXPECT_EQ(requestsTo("changed-before.log"), changedBeforeRequests);
    // The kept device's rounds counted on through the reload: its figure
    // holds every record it posted since the start (but the one whose
    // round may be counted just after its line), where a device created
    // again would have lost the rounds before the reload. The changed
    // one's count started again with its new device.
    const long keptRecords = static_cast<long>(recordsOf(300));
    EXPECT_GE(roundsShown(300) + 1, keptRecords);
    EXPECT_GT(keptRecords, keptRounds);
    EXPECT_LT(roundsShown(302), static_cast<long>(recordsOf(302)));
    EXPECT_EQ(roundsShown(301), -1) << "the removed device is still shown";
    // One device gone and one come: the removed one's thread and socket
    // went with it.
    EXPECT_TRUE(eventually([&] { return threads() == threadsOfThree; }, 30s)) << threads();
    EXPECT_TRUE(eventually([&] { return descriptors() == descriptorsOfThree; }, 30s)) << descriptors();

    // A file that does not load changes nothing, and says why.
    scratch.write("site.json", "{\"devices\": [\n  {\"dataId\": 300,}\n]}");
    host->sendSignal(SIGHUP);
    const std::string path = scratch.file("site.json");
    ASSERT_TRUE(eventually([&] {
        return saidLine("zevo-host: reload: " + path + " not taken; the devices run on as they were");
    })) << standardError();
    EXPECT_TRUE(saidLine("zevo-host: " + path + ":2:18: Missing '}' or object member name"))
        << standardError();
    const std::size_t addedRecords = recordsOf(303);
    const std::size_t changedRecords = recordsOf(302);
    const long keptRoundsLater = roundsShown(300);
    EXPECT_TRUE(eventually([&] { return recordsOf(303) > addedRecords && recordsOf(302) > changedRecords; }))
        << standardError();
    EXPECT_GT(roundsShown(300), keptRoundsLater);
    EXPECT_EQ(threads(), threadsOfThree);

    // A device less: its thread and socket are gone.
    writeConfig({{300, kept, 1000}, {302, changedAfter, 2000}});
    host->sendSignal(SIGHUP);
    ASSERT_TRUE(eventually([&] { return saidLine("zevo-host: reload: removed data id 303"); }))
        << standardError();
    EXPECT_TRUE(eventually([&] { return threads() < threadsOfThree; }, 30s)) << threads();
    EXPECT_TRUE(eventually([&] { return descriptors() < descriptorsOfThree; }, 30s)) << descriptors();

    host->sendSignal(SIGTERM);
    EXPECT_EQ(host->waitForExit(30s), 0) << standardError();
}

// More than 50 devices start spread over one cycle; a reload asked for
// meanwhile waits for the start, and then does all it was asked. One asked
// for once the stop has begun is not done.
TEST_F(ReloadTest, AReloadDuringTheStartWaitsForItAndOneDuringTheStopIsNotDone) {
    const std::string equipment = startSimulator("equipment.log");
    std::vector<std::tuple<unsigned, std::string, unsigned>> devices;
    for (unsigned dataId = 300; dataId < 360; ++dataId) {
        devices.emplace_back(dataId, equipment, 1000);
    }
    writeConfig(devices);
    startHost();
    // Told before any device is created.
    ASSERT_TRUE(eventually([&] { return standardError().find("live view at ") != std::string::npos; }))
        << standardError();
    devices.erase(devices.begin(), devices.begin() + 10);
    devices.emplace_back(400, equipment, 1000);
    writeConfig(devices);
    host->sendSignal(SIGHUP);
    ASSERT_TRUE(eventually([&] { return saidLine("zevo-host: reload: added data id 400"); }))
        << standardError();
    for (unsigned dataId = 300; dataId < 310; ++dataId) {
        EXPECT_TRUE(saidLine("zevo-host: reload: removed data id " + std::to_string(dataId))) << dataId;
    }
    EXPECT_EQ(standardError().find("restarted"), std::string::npos) << standardError();
    ASSERT_TRUE(eventually([&] { return recordsOf(400) >= 1 && recordsOf(359) >= 1; })) << standardError();
    EXPECT_TRUE(eventually([&] { return roundsShown(310) >= 1 && roundsShown(300) == -1; }))
        << standardError();

    host->sendSignal(SIGTERM);
    ASSERT_TRUE(eventually([&] { return saidLine("zevo-host: signal SIGTERM: stopping the devices"); }))
        << standardError();
    writeConfig({{500, equipment, 1000}});
    host->sendSignal(SIGHUP);
    EXPECT_EQ(host->waitForExit(30s), 0) << standardError();
    const std::string errors = standardError();
    EXPECT_EQ(errors.find("data id 500"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("reload: removed data id 310"), std::string::npos) << errors;
}

}  // namespace
