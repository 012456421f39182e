// A host of more devices than its hard file descriptor limit allows: each
// device needs a socket of its own, so the runner says once how many fit,
// leaves out each device whose socket cannot be opened with the system's
// reason, and polls the others.
#include <gtest/gtest.h>

#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <set>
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
using testing_support::fileLines;

constexpr unsigned kHardLimit = 300;
constexpr unsigned kDevices = 400;
constexpr unsigned kFirstId = 2000;

TEST(TooFewDescriptors, DevicesBeyondTheHardLimitAreLeftOutWithTheReasonAndTheOthersPoll) {
#if defined(ZEVO_SANITIZE_UNDEFINED)
    // UBSan tells readable memory by writing it to a pipe, which a process
    // out of descriptors cannot open: it takes every object for a bad one.
    GTEST_SKIP() << "the sanitizers' checks need descriptors of their own";
#endif
    Simulator equipment({"--bind", "127.0.0.1:0"});
    ASSERT_NE(equipment.port(), 0);
    const Json::Value config =
        testing_support::fleetConfig(loopbackAddress(equipment.port()), kFirstId, kDevices);
    testing_support::ScratchDirectory scratch;
    const std::string records = scratch.file("records.jsonl");
    // 400 devices start spread over 5 s; one pass each after that.
    const auto runner =
        startRunner({"--config", scratch.write("site.json", testing_support::configText(config)), "--history",
                     scratch.file("history.db"), "--records", records, "--seconds", "8"},
                    scratch.file("stderr.txt"), false,
                    {"/usr/bin/prlimit", "--nofile=" + std::to_string(kHardLimit), "--"});
    ASSERT_EQ(runner->waitForExit(60s), 1);

    const std::vector<std::string> err = fileLines(scratch.file("stderr.txt"));
    // Said once, with about as many devices as then get their sockets.
    const std::regex told(
        "zevo-host: only 300 file descriptors allowed \\(hard limit\\); devices beyond about (\\d+) cannot "
        "open their sockets");
    std::vector<unsigned> fit;
    for (const std::string& line : err) {
        std::smatch match;
        if (std::regex_match(line, match, told)) {
            fit.push_back(std::stoul(match[1]));
        }
    }
    ASSERT_EQ(fit.size(), 1u) << fileText(scratch.file("stderr.txt"));
    const std::regex leftOut(
        "zevo-host: data id (\\d+): Init failed: cannot open a socket on 127\\.0\\.0\\.1:0 for " +
        loopbackAddress(equipment.port()) + ": Too many open files; left out");
    std::set<unsigned> leftOutIds;
    for (const std::string& line : err) {
        std::smatch match;
        if (std::regex_match(line, match, leftOut)) {
            leftOutIds.insert(std::stoul(match[1]));
        }
    }
    std::set<unsigned> polled;
    for (const std::string& line : fileLines(records)) {
        Json::Value record;
        ASSERT_TRUE(Json::Reader().parse(line, record)) << line;
        polled.insert(record["dataId"].asUInt());
    }
    // The descriptors ran out part of the way: the devices created before
    // polled, every one after was left out, and none is both.
    ASSERT_FALSE(leftOutIds.empty());
    ASSERT_FALSE(polled.empty());
    EXPECT_EQ(polled.size() + leftOutIds.size(), kDevices);
    EXPECT_LT(*polled.rbegin(), *leftOutIds.begin());
    EXPECT_NEAR(static_cast<double>(polled.size()), fit[0], 20);
}

}  // namespace
}  // namespace faults
