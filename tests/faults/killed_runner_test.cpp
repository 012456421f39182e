// The runner killed with SIGKILL in the middle of its devices' rounds,
// again and again, each time started anew on the same history with
// --restore. The history must survive every kill intact, every row in it
// must be one whole record that a device posted, and each restart must
// hand every device its newest row back.
#include <gtest/gtest.h>

#include <signal.h>

#include <json/json.h>

#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

constexpr unsigned kFirstId = 500;
constexpr unsigned kDevices = 20;
// Characters of the time stamp at the end of a record's 92 hex digits.
constexpr std::size_t kTimeHexDigits = 14;

std::string fleetConfig(const std::string& equipment) {
    return testing_support::configText(testing_support::fleetConfig(equipment, kFirstId, kDevices, 1000));
}

// Data id to the hex of every record posted, in order, from a records file.
std::map<unsigned, std::vector<std::string>> postedRecords(const std::string& path) {
    std::map<unsigned, std::vector<std::string>> posted;
    for (const std::string& line : testing_support::fileLines(path)) {
        Json::Value record;
        std::istringstream(line) >> record;
        posted[record["dataId"].asUInt()].push_back(record["hex"].asString());
    }
    return posted;
}

std::map<unsigned, std::string> newestRows(const std::string& history) {
    std::map<unsigned, std::string> newest;
    for (const auto& row :
         queryRows(history, "SELECT data_id, lower(hex(record)) FROM history ORDER BY seq")) {
        newest[static_cast<unsigned>(std::stoul(row[0]))] = row[1];
    }
    return newest;
}

// The data id a record's first four bytes hold, little-endian.
unsigned recordDataId(const std::string& hex) {
    unsigned id = 0;
    for (int byte = 3; byte >= 0; --byte) {
        id = (id << 8) | static_cast<unsigned>(std::stoul(hex.substr(2 * byte, 2), nullptr, 16));
    }
    return id;
}

TEST(KilledRunner, HistoryStaysWholeAcrossKillsMidRounds) {
    Simulator equipment({"--bind", "127.0.0.1:0"});
    const unsigned short port = equipment.port();
    ASSERT_NE(port, 0);
    testing_support::ScratchDirectory scratch;
    const std::string config = scratch.write("fleet.json", fleetConfig(loopbackAddress(port)));
    const std::string history = scratch.file("history.db");

    std::set<std::string> everPosted;
    // Killed early in the first burst of rounds, then late in a burst,
    // then in the second pass after the devices' pause.
    const int killAfterRounds[] = {7, 33, 45};
    for (std::size_t run = 0; run < std::size(killAfterRounds); ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const std::map<unsigned, std::string> before =
            run > 0 ? newestRows(history) : std::map<unsigned, std::string>{};
        const std::string records = scratch.file("records-" + std::to_string(run) + ".jsonl");
        std::vector<std::string> arguments = {"--config", config, "--records", records, "--history", history};
        if (run > 0) {
            arguments.push_back("--restore");
        }
        const auto runner = startRunner(arguments, scratch.file("stderr.txt"), true);
        ASSERT_TRUE(waitForRounds(*runner, killAfterRounds[run])) << fileText(scratch.file("stderr.txt"));
        runner->sendSignal(SIGKILL);
        ASSERT_EQ(runner->waitForExit(10s), 128 + SIGKILL);

        EXPECT_EQ(queryRows(history, "PRAGMA integrity_check"),
                  (std::vector<std::vector<std::string>>{{"ok"}}));
        const auto posted = postedRecords(records);
        for (const auto& [dataId, hexes] : posted) {
            everPosted.insert(hexes.begin(), hexes.end());
        }
        // A restart restores before it polls: each device's first post is
        // its newest row, stamped anew.
        for (const auto& [dataId, newest] : before) {
            const auto device = posted.find(dataId);
            if (device == posted.end()) {
                continue;
            }
            EXPECT_EQ(device->second.front().substr(0, newest.size() - kTimeHexDigits),
                      newest.substr(0, newest.size() - kTimeHexDigits))
                << "data id " << dataId << " did not get its newest row back";
        }
    }

    const auto rows = queryRows(history, "SELECT data_id, length(record), lower(hex(record)) FROM history");
    EXPECT_GE(rows.size(), kDevices);
    for (const auto& row : rows) {
        EXPECT_EQ(row[1], "46") << "a row that is no whole record";
        EXPECT_EQ(everPosted.count(row[2]), 1u) << "a row that no device posted: " << row[2];
        EXPECT_EQ(std::to_string(recordDataId(row[2])), row[0]) << "a row saved under another device";
    }
}

}  // namespace
}  // namespace faults
