// The built zevo-host as a user runs it: a process of its own, the plug-in
// found beside it, devices polling a real bacnet-sim over loopback UDP,
// stopped by its rounds, by signals, or killed.
#include <gtest/gtest.h>

#include <json/json.h>

#include <fcntl.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "standin/os/child_process.h"
#include "standin/time/local_time.h"
#include "tests/support/history_rows.h"
#include "tests/support/host_config_text.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/time_zone.h"

namespace {

using namespace std::chrono_literals;
using standin::ChildOutputs;
using standin::ChildProcess;
using testing_support::configText;
using testing_support::fileLines;
using testing_support::queryRows;
using testing_support::savedRecordsHex;

// Every point pinned, so records can be checked value by value.
std::string pinnedValues() {
    // Keys are object type and instance: "3:3000253" is the first binary input and gets 0,
    // "3:3000254" gets 1, and so on to "3:3000271" with 0. The analog inputs are "0:3000244" to
    // "0:3000247".
    Json::Value values(Json::objectValue);
    for (unsigned k = 0; k < 19; ++k) {
        values["3:" + std::to_string(3000253 + k)] = k % 2;
    }
    // All four have an exact binary form, so they come back unchanged from a single-precision
    // float and can be compared without a tolerance.
    const double analog[] = {21.5, -3.25, 1000, 0.5};
    for (unsigned j = 0; j < 4; ++j) {
        values["0:" + std::to_string(3000244 + j)] = analog[j];
    }
    return Json::writeString(Json::StreamWriterBuilder(), values);
}

class EndToEndTest : public testing::Test {
protected:
    // A simulator on a free loopback port; its address.
    std::string startSimulator(std::vector<std::string> faults = {}) {
        // Port 0 lets the system choose a free port, so tests running side by side do not collide;
        // the simulator's first line tells which one it got.
        std::vector<std::string> argv = {BACNET_SIM_PATH, "--bind", "127.0.0.1:0", "--values",
                                         scratch.write("values.json", pinnedValues())};
        argv.insert(argv.end(), faults.begin(), faults.end());
        ChildOutputs outputs;
        outputs.pipeStdout = true;
        // A second call in one test replaces the simulator. The new one starts before the old one
        // is destroyed, which works because each has a port of its own.
        simulator = std::make_unique<ChildProcess>(argv, outputs);
        // Waiting for this line also makes sure that the simulator is ready before a host is
        // started against it.
        const std::optional<std::string> line = simulator->readLine(10s);
        EXPECT_TRUE(line && line->rfind("listening 127.0.0.1:", 0) == 0) << line.value_or("(nothing)");
        return line ? line->substr(std::string("listening ").size()) : "";
    }

    // `count` devices, data ids from 300 on, polling the simulator.
    std::string fleetConfig(const std::string& equipment, unsigned count) {
        return scratch.write("site.json",
                             configText(testing_support::fleetConfig(equipment, 300, count, 1000)));
    }

    // Two devices, 300 and 301.
    std::string twoDeviceConfig(const std::string& equipment) { return fleetConfig(equipment, 2); }

    // The runner with the records, events and history of this test. With
    // `pipeStdout` the plug-in's lines can be read as they come.
    std::unique_ptr<ChildProcess> startHost(std::vector<std::string> arguments, bool pipeStdout = false) {
        // The three paths are the same for each host a test starts, so a second run finds the
        // history that the first one saved.
        std::vector<std::string> argv = {ZEVO_HOST_PATH, "--records", records, "--events",
                                         events,         "--history", history};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ChildOutputs outputs;
        outputs.pipeStdout = pipeStdout;
        outputs.stdoutPath = scratch.file("stdout.txt");
        outputs.stderrPath = scratch.file("stderr.txt");
        return std::make_unique<ChildProcess>(argv, outputs);
    }

    int runHost(const std::vector<std::string>& arguments) {
        // The process object is a temporary that lives to the end of this statement, long enough
        // for the wait. A host that does not end within 60 s gives -1, which is no exit status, so
        // a check for a certain status fails.
        const std::optional<int> status = startHost(arguments)->waitForExit(60s);
        return status.value_or(-1);
    }

    // Waits until the plug-in has written `count` lines that begin with
    // `prefix`, then lets its further output flow away.
    bool waitForLines(ChildProcess& host, const std::string& prefix, int count) {
        // Lines with another beginning are read and dropped. The 20 s hold for each line, not for
        // the whole wait.
        for (int seen = 0; seen < count;) {
            const std::optional<std::string> line = host.readLine(20s);
            if (!line) {
                return false;
            }
            // rfind with position 0 looks at the start of the line alone, so it tests for a
            // prefix.
            seen += line->rfind(prefix, 0) == 0 ? 1 : 0;
        }
        // A pipe that nobody reads fills up, and the host would then block in a write instead of
        // reacting to the signal the test sends next.
        host.forwardOutputTo(devNull);
        return true;
    }

    std::string standardError() const {
        std::string text;
        // Joined into one text, so that a test can compare a message whole or search across it.
        for (const std::string& line : fileLines(scratch.file("stderr.txt"))) {
            text += line + "\n";
        }
        return text;
    }

    // Keeps the order of the file, which tests rely on when they compare these records with the
    // saved ones.
    std::vector<Json::Value> recordsOf(unsigned dataId) const {
        std::vector<Json::Value> found;
        for (const std::string& line : fileLines(records)) {
            Json::Value record;
            std::istringstream in(line);
            in >> record;
            if (record["dataId"].asUInt() == dataId) {
                found.push_back(record);
            }
        }
        return found;
    }

    // Runs after the test body, when the hosts it held in local variables are gone and no output
    // is forwarded here any more.
    void TearDown() override { close(devNull); }

    // Declared first because the paths below are made from it. It is also destroyed last, after
    // the simulator, so the directory outlasts the process that was given a file in it.
    testing_support::ScratchDirectory scratch;
    const std::string records = scratch.file("records.jsonl");
    const std::string events = scratch.file("events.jsonl");
    const std::string history = scratch.file("history.db");
    // Close-on-exec keeps this descriptor out of the processes the test starts.
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::unique_ptr<ChildProcess> simulator;
};

TEST_F(EndToEndTest, BadCommandLinesAndConfigsStopWithOneMessage) {
    const std::string syntax = scratch.write("syntax.json", "{\"devices\": [\n  {\"dataId\": 300,}\n]}");
    const std::string duplicate =
        scratch.write("duplicate.json", "{\"devices\": [{\"dataId\": 300},\n {\"dataId\": 300}]}");
    // A number in quotes is not taken for a number. The message points at column 25, the opening
    // quote of the value.
    const std::string wrongType = scratch.write("type.json", "{\"devices\": [{\"dataId\": \"300\"}]}");
    // An empty list is a valid configuration, which lets this case get as far as loading the
    // plug-in.
    const std::string noDevices = scratch.write("empty.json", "{\"devices\": []}");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--config", syntax}, "zevo-host: " + syntax + ":2:18: Missing '}' or object member name\n"},
        {{"--config", duplicate},
         "zevo-host: " + duplicate + ":2:13: devices[1].dataId: 300 is already the data id of devices[0]\n"},
        {{"--config", wrongType},
         "zevo-host: " + wrongType +
             ":1:25: devices[0].dataId: expected a whole number from 0 to 4294967295\n"},
        {{"--config", wrongType, "--rounds", "none"},
         "zevo-host: --rounds 'none': not a whole number (see zevo-host --help)\n"},
        {{"--config", noDevices, "--plugin", scratch.file("missing.so")},
         "zevo-host: " + scratch.file("missing.so") + ": cannot load the plug-in: " +
             scratch.file("missing.so") + ": cannot open shared object file: No such file or directory\n"},
    };
    // One case has both a wrong configuration and a wrong --rounds. The message expected there is
    // about --rounds, so the command line has to be checked before the configuration is read.
    for (const auto& [arguments, message] : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        EXPECT_EQ(runHost(arguments), 2);
        // Compares the whole of standard error, so a second message would fail the test as well.
        EXPECT_EQ(standardError(), message);
    }
}

TEST_F(EndToEndTest, TwoDevicesOverLoopbackRecordAndSaveTheirRounds) {
    const std::string equipment = startSimulator();
    // Status 0 also says that the host ended by itself once the rounds were done, since no signal
    // is sent.
    ASSERT_EQ(runHost({"--config", twoDeviceConfig(equipment), "--rounds", "2"}), 0) << standardError();

    for (const unsigned dataId : {300u, 301u}) {
        SCOPED_TRACE("data id " + std::to_string(dataId));
        const std::vector<Json::Value> posted = recordsOf(dataId);
        ASSERT_GE(posted.size(), 2u);
        std::vector<std::string> postedHex;
        for (const Json::Value& record : posted) {
            for (Json::ArrayIndex k = 0; k < 19; ++k) {
                // The simulator was given k % 2 for the binary input k, so a value out of place by
                // one shows up at once.
                EXPECT_EQ(record["bi"][k].asUInt(), k % 2) << "bi " << k;
            }
            ASSERT_EQ(record["ai"].size(), 4u);
            EXPECT_EQ(record["ai"][0].asDouble(), 21.5);
            EXPECT_EQ(record["ai"][1].asDouble(), -3.25);
            EXPECT_EQ(record["ai"][2].asDouble(), 1000);
            EXPECT_EQ(record["ai"][3].asDouble(), 0.5);
            postedHex.push_back(record["hex"].asString());
        }
        // The same records in the same order and number: what was posted was also saved by the
        // time the host ended.
        EXPECT_EQ(savedRecordsHex(history, dataId), postedHex);
    }
    // SQLite answers this check with the single row "ok" when it finds the database whole.
    EXPECT_EQ(queryRows(history, "PRAGMA integrity_check"), (std::vector<std::vector<std::string>>{{"ok"}}));
}

TEST_F(EndToEndTest, MoreThanFiftyDevicesStartSpreadOverOneCycle) {
    const std::string equipment = startSimulator();
    // Taken before the process starts, so its start-up time can only lengthen what is measured.
    // The bound below follows from 5 s times 50/51, about 4.902 s, rounded down to 4.9 s.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(runHost({"--config", fleetConfig(equipment, 51), "--rounds", "1"}), 0) << standardError();
    // The last of 51 devices starts 50/51 of 5 s after the first, and its
    // round only after that.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 4900ms);
    // The first and the last of the 51 devices: 300 + 50 is 350.
    for (const unsigned dataId : {300u, 350u}) {
        EXPECT_FALSE(recordsOf(dataId).empty()) << "data id " << dataId;
    }
}

// 2,000 devices start spread over 5 s; a stop asked for during that start
// ends it: the rest are never started, and the host stops.
TEST_F(EndToEndTest, SigtermDuringALargeStartEndsTheStart) {
    // Spread over 5 s, 2,000 devices start 2.5 ms apart, so a signal after the first one finds
    // most of the start still ahead.
    constexpr unsigned kDevices = 2000;
    // Without address: they start, and poll nothing.
    const Json::Value config = testing_support::fleetConfig("", 300, kDevices);
    const auto host = startHost({"--config", scratch.write("site.json", configText(config))}, true);
    // One InitSetting line shows that the start is under way, so the signal cannot come before the
    // devices do.
    ASSERT_TRUE(waitForLines(*host, "InitSetting ", 1));
    host->sendSignal(SIGTERM);
    // Status 1, because without an address no device can complete a round.
    EXPECT_EQ(host->waitForExit(30s), 1) << standardError();
    std::smatch started;
    // Needs a name of its own: the match below points into this string, so the string has to live
    // as long as the match is used.
    const std::string errors = standardError();
    ASSERT_TRUE(std::regex_search(errors, started,
                                  std::regex("stop asked for: ([0-9]+) of 2000 devices were started")))
        << errors;
    EXPECT_LT(std::stoul(started[1]), kDevices);
}

TEST_F(EndToEndTest, RestoreHandsTheNewestSavedRecordBack) {
    const std::string equipment = startSimulator();
    const std::string config = twoDeviceConfig(equipment);
    ASSERT_EQ(runHost({"--config", config, "--rounds", "1"}), 0) << standardError();
    // The records come in the order they were saved, so the last one is the newest.
    const std::string lastSaved = savedRecordsHex(history, 301).back();

    // The same configuration and history as the first run, so --restore finds what that run saved.
    ASSERT_EQ(runHost({"--config", config, "--rounds", "1", "--restore"}), 0) << standardError();
    // The records file is this run's: its first record of 301 is the one
    // handed back, posted again with the time of its new round.
    const std::vector<Json::Value> posted = recordsOf(301);
    ASSERT_GE(posted.size(), 2u) << "the restored record and a polled one";
    // 78 hex digits are the first 39 bytes of the 46-byte record. The remaining 7 bytes are left
    // out because the time of the round differs between the two.
    EXPECT_EQ(posted[0]["hex"].asString().substr(0, 78), lastSaved.substr(0, 78));
}

TEST_F(EndToEndTest, SigtermStopsCleanly) {
    struct Case {
        const char* name;
        std::vector<std::string> simulatorFaults;
        const char* signalAfter;  // the plug-in's line, once per device
        int status;
    };
    // 3000247 is the last point of a pass: without its answer no round
    // ever completes. A pass begins with the RefreshStatus line.
    const Case cases[] = {
        {"every device had a round", {}, "rvSize is ", 0},
        {"no device ever completed a round", {"--drop-instance", "3000247"}, "vatu_korm1::RefreshStatus", 1},
    };
    // Both cases save into the same history file, so the second also shows that the first left it
    // fit for use.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With the fault, the simulator leaves reads of the analog input 3000247 unanswered, so
        // the first points of a pass are read and its end is not reached.
        const std::string equipment = startSimulator(c.simulatorFaults);
        const auto host = startHost({"--config", twoDeviceConfig(equipment)}, true);
        ASSERT_TRUE(waitForLines(*host, c.signalAfter, 2));
        host->sendSignal(SIGTERM);
        // The status tells whether the devices had their rounds, not how the stop went: the
        // message and the integrity check below are expected in both cases.
        EXPECT_EQ(host->waitForExit(20s), c.status) << standardError();
        EXPECT_NE(standardError().find("signal SIGTERM: stopping the devices"), std::string::npos);
        EXPECT_EQ(queryRows(history, "PRAGMA integrity_check"),
                  (std::vector<std::vector<std::string>>{{"ok"}}));
    }
}

TEST_F(EndToEndTest, KilledRunnerKeepsEverySavedRecord) {
    const std::string equipment = startSimulator();
    const auto host = startHost({"--config", twoDeviceConfig(equipment)}, true);
    ASSERT_TRUE(waitForLines(*host, "rvSize is ", 3));
    // SIGKILL cannot be caught, so the host gets no chance to finish a save or close its files.
    // What is found afterwards was already written.
    host->sendSignal(SIGKILL);
    // A process ended by a signal is reported as 128 plus the signal's number, here 128 + 9 = 137.
    EXPECT_EQ(host->waitForExit(10s), 128 + SIGKILL);

    // Opening the database makes SQLite clear up a transaction that the kill cut short, before the
    // check runs.
    EXPECT_EQ(queryRows(history, "PRAGMA integrity_check"), (std::vector<std::vector<std::string>>{{"ok"}}));
    // A save's event line is written after its commit.
    std::map<unsigned, std::vector<std::string>> announced;
    for (const std::string& line : fileLines(events)) {
        Json::Value event;
        std::istringstream(line) >> event;
        if (event["name"] == "SaveDeviceHistory") {
            announced[event["dataId"].asUInt()].push_back(event["args"]["hex"].asString());
        }
    }
    // Without this, a run that announced no save would pass the loop below without checking
    // anything.
    ASSERT_FALSE(announced.empty());
    for (const auto& [dataId, hex] : announced) {
        const std::vector<std::string> saved = savedRecordsHex(history, dataId);
        // The history may hold more than was announced, since the kill can fall between a commit
        // and its event line. The other way round would be a lost record. The check also keeps the
        // range below within the vector.
        ASSERT_GE(saved.size(), hex.size()) << "data id " << dataId;
        // Compares the oldest saved records with the announced ones, in order, and ignores further
        // ones at the end.
        EXPECT_EQ(std::vector<std::string>(saved.begin(), saved.begin() + hex.size()), hex);
    }
}

// No configuration is given and no simulator is started here: the host has to bring both itself.
// It also gets no --records, and its record lines are looked for on standard error.
TEST_F(EndToEndTest, DemoPollsItsOwnSimulator) {
    ChildOutputs outputs;
    outputs.stdoutPath = scratch.file("stdout.txt");
    outputs.stderrPath = scratch.file("stderr.txt");
    ChildProcess demo({ZEVO_HOST_PATH, "--demo", "--rounds", "1"}, outputs);
    ASSERT_EQ(demo.waitForExit(30s), 0) << standardError();
    const std::vector<std::string> lines = fileLines(scratch.file("stderr.txt"));
    ASSERT_GE(lines.size(), 2u);
    // First where the live view is, then the record.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(zevo-host: live view at http://127\.0\.0\.1:\d+/)")))
        << lines[0];
    // The pattern wants 19 binary digits and four analog values, one and then three more after
    // commas.
    EXPECT_TRUE(std::regex_match(
        lines[1],
        std::regex(
            R"(record 300 \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d bi=[01]{19} ai=\[[-0-9.e+]+(, [-0-9.e+]+){3}\])")))
        << lines[1];
}

// zevo-host history as a process: the listing of a history `history`
// reads, its standard output piped.
std::unique_ptr<ChildProcess> startHistory(const std::vector<std::string>& arguments,
                                           const std::string& stderrPath = "") {
    std::vector<std::string> argv = {ZEVO_HOST_PATH, "history"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildOutputs outputs;
    outputs.pipeStdout = true;
    outputs.stderrPath = stderrPath;
    return std::make_unique<ChildProcess>(argv, outputs);
}

// Every line it prints until it ends.
std::vector<std::string> historyLines(const std::vector<std::string>& arguments) {
    const std::unique_ptr<ChildProcess> listing = startHistory(arguments);
    std::vector<std::string> lines;
    // Ends when the output ends or when no line comes for 20 s. The exit status checked after it
    // tells the two apart, as a listing that hangs does not exit. Not for --follow, which runs
    // until a signal.
    while (const std::optional<std::string> line = listing->readLine(20s)) {
        lines.push_back(*line);
    }
    EXPECT_EQ(listing->waitForExit(10s), 0);
    return lines;
}

// A line that is not JSON makes the reading throw, which fails the test that asked for it.
Json::Value parsedLine(const std::string& line) {
    Json::Value value;
    std::istringstream in(line);
    in >> value;
    return value;
}

TEST_F(EndToEndTest, HistoryListsWhatTheRunSavedAsItsRecordsLines) {
    const std::string equipment = startSimulator();
    ASSERT_EQ(runHost({"--config", twoDeviceConfig(equipment), "--rounds", "2"}), 0) << standardError();

    const std::vector<std::string> listed = historyLines({"--history", history});
    std::map<unsigned, std::vector<Json::Value>> byDevice;
    // Sequence numbers begin at 1, so the first row passes as well. They have to grow over the
    // rows of both devices together, not just within one.
    long lastSeq = 0;
    for (const std::string& line : listed) {
        Json::Value row = parsedLine(line);
        EXPECT_GT(row["seq"].asInt64(), lastSeq) << "oldest first";
        lastSeq = row["seq"].asInt64();
        EXPECT_TRUE(std::regex_match(row["savedAt"].asString(),
                                     std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[-+]\d\d:\d\d)")))
            << line;
        // The records file has neither field, so they are checked first and then removed, which
        // leaves rows that can be compared with its lines as they are.
        row.removeMember("seq");
        row.removeMember("savedAt");
        byDevice[row["dataId"].asUInt()].push_back(row);
    }
    for (const unsigned dataId : {300u, 301u}) {
        SCOPED_TRACE("data id " + std::to_string(dataId));
        // Compares number, order and content. A device missing from the listing gives an empty
        // vector here and fails against its records.
        EXPECT_EQ(byDevice[dataId], recordsOf(dataId)) << "field for field";
    }

    const std::vector<std::string> csv =
        historyLines({"--history", history, "--format", "csv", "--data-id", "301"});
    // One header line and one line per record of data id 301; rows of 300 would make the count too
    // high.
    ASSERT_EQ(csv.size(), 1 + recordsOf(301).size());
    EXPECT_EQ(csv[0].rfind("seq,savedAt,dataId,time,bi3000253,", 0), 0u) << csv[0];
    // Starts after the header. In the pattern, 25 characters are a time with its offset, such as
    // +09:00, and 19 are the record's own time without one.
    for (std::size_t i = 1; i < csv.size(); ++i) {
        // Pinned values: bi k is k % 2, the analog inputs 21.5, -3.25, 1000, 0.5.
        EXPECT_TRUE(
            std::regex_match(csv[i], std::regex(R"(\d+,[-+T:\d]{25},301,[-T:\d]{19},0,1,0,1,0,1,0,1,0,1,)"
                                                R"(0,1,0,1,0,1,0,1,0,21.5,-3.25,1000,0.5)")))
            << csv[i];
    }
}

// The plug-in's lines go where the configuration's "pluginOutput" says,
// unless the command line says otherwise; the runner's own lines stay on
// standard error whatever the plug-in's do.
TEST_F(EndToEndTest, PluginLinesGoWhereTheConfigurationOrTheCommandLineSays) {
    const std::string equipment = startSimulator();
    Json::Value quiet = testing_support::fleetConfig(equipment, 300, 2, 1000);
    quiet["pluginOutput"] = "none";
    const std::string quietConfig = scratch.write("quiet.json", configText(quiet));
    const std::string pluginLog = scratch.file("plugin.log");
    // A copy of the quiet configuration in which the key alone is changed, so the destination is
    // the one difference between the two.
    Json::Value logged = quiet;
    logged["pluginOutput"] = pluginLog;
    const std::string loggedConfig = scratch.write("logged.json", configText(logged));
    const std::string twoConfig = twoDeviceConfig(equipment);

    // Counts the line a pass begins with. The cases ask whether there are any at all, since the
    // number depends on how many passes were begun.
    const auto pluginLines = [](const std::vector<std::string>& lines) {
        std::size_t count = 0;
        for (const std::string& line : lines) {
            count += line.find("vatu_korm1::RefreshStatus") != std::string::npos ? 1 : 0;
        }
        return count;
    };
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        bool onStandardOutput;
        bool inTheLog;
    } cases[] = {
        {"no key, no option: standard output", {"--config", twoConfig}, true, false},
        {"key none", {"--config", quietConfig}, false, false},
        {"key none, option -", {"--config", quietConfig, "--plugin-output", "-"}, true, false},
        {"no key, option FILE", {"--config", twoConfig, "--plugin-output", pluginLog}, false, true},
        {"key FILE", {"--config", loggedConfig}, false, true},
        {"key FILE, option none", {"--config", loggedConfig, "--plugin-output", "none"}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lines an earlier case left in the log would otherwise count for this one. When there is
        // no log yet, the removal fails and that does not matter.
        std::remove(pluginLog.c_str());
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--rounds", "1"});
        ASSERT_EQ(runHost(arguments), 0) << standardError();
        EXPECT_EQ(pluginLines(fileLines(scratch.file("stdout.txt"))) > 0, c.onStandardOutput);
        // In the cases that write no log the file does not exist, which reads as no lines.
        EXPECT_EQ(pluginLines(fileLines(pluginLog)) > 0, c.inTheLog);
        for (const std::string& line : fileLines(scratch.file("stderr.txt"))) {
            // A plug-in line that strayed to standard error would lack this prefix.
            EXPECT_EQ(line.rfind("zevo-host: ", 0), 0u) << line;
        }
    }
}

// A history saved under one zone and listed under another: each row keeps
// the offset it was saved with, and a TIME in the lister's own local time
// or in UTC finds the rows by their instant.
TEST_F(EndToEndTest, HistorySavedInOneZoneIsListedByInstantInAnother) {
    const std::string equipment = startSimulator();
    // A second is taken off because savedAt holds whole seconds: a row saved at 12:00:00.9 reads
    // 12:00:00, which could otherwise seem to be before the start.
    const auto before = std::chrono::system_clock::now() - 1s;
    {
        // The block holds the whole run, so the host saves in Tokyo time, and the zone is given up
        // before the listings start.
        const testing_support::InZone tokyo("Asia/Tokyo");
        ASSERT_EQ(runHost({"--config", twoDeviceConfig(equipment), "--rounds", "3"}), 0) << standardError();
    }
    const auto after = std::chrono::system_clock::now();
    // Holds to the end of the test, so the listings below run in this zone.
    const testing_support::InZone stJohns("America/St_Johns");

    std::vector<std::pair<int, standin::UnixSeconds>> rows;
    for (const std::string& line : historyLines({"--history", history, "--data-id", "301"})) {
        const std::string savedAt = parsedLine(line)["savedAt"].asString();
        // The first 19 characters are date and time, the rest is the offset, which must still be
        // Tokyo's although the lister's zone is another.
        EXPECT_EQ(savedAt.substr(19), "+09:00") << line;
        const std::optional<standin::UnixSeconds> instant = standin::instantOf(savedAt);
        ASSERT_TRUE(instant) << line;
        EXPECT_GE(*instant, std::chrono::system_clock::to_time_t(before)) << line;
        EXPECT_LE(*instant, std::chrono::system_clock::to_time_t(after)) << line;
        rows.emplace_back(parsedLine(line)["seq"].asInt(), *instant);
    }
    ASSERT_EQ(rows.size(), 3u);
    // Were the first and the last row of the same second, --since and --until would have nothing
    // to leave out and the checks below would show little.
    ASSERT_LT(rows.front().second, rows.back().second) << "three rounds a second apart";

    // What the program lists under a filter. seqsWhere gives the answer it is compared with,
    // worked out from the instants read above.
    const auto seqsOf = [this](const std::vector<std::string>& filter) {
        std::vector<std::string> arguments = {"--history", history, "--data-id", "301"};
        arguments.insert(arguments.end(), filter.begin(), filter.end());
        std::vector<int> seqs;
        for (const std::string& line : historyLines(arguments)) {
            seqs.push_back(parsedLine(line)["seq"].asInt());
        }
        return seqs;
    };
    const auto seqsWhere = [&rows](auto keep) {
        std::vector<int> seqs;
        for (const auto& [seq, instant] : rows) {
            if (keep(instant)) {
                seqs.push_back(seq);
            }
        }
        return seqs;
    };
    const standin::UnixSeconds last = rows.back().second;
    // The same instant reads differently in the two zones: 12:00:00+09:00 is 23:30:00-03:30 of the
    // day before. Comparing the texts instead of the instants would pick the wrong rows.
    const std::string lastHere = standin::zonedTimeText(std::chrono::system_clock::from_time_t(last));
    ASSERT_EQ(lastHere.substr(19), "-03:30") << "St John's, in winter";
    // At or after: --since includes the second it names, and with it any other row saved in that
    // second.
    const std::vector<int> sinceLast = seqsWhere([last](standin::UnixSeconds at) { return at >= last; });
    // Cut to 19 characters the text has no offset, so the program has to read it in its own local
    // time. The next check gives the offset and must find the same rows.
    EXPECT_EQ(seqsOf({"--since", lastHere.substr(0, 19)}), sinceLast) << "St John's local time";
    EXPECT_EQ(seqsOf({"--since", lastHere}), sinceLast);
    const standin::UnixSeconds first = rows.front().second;
    std::string firstInUtc;
    {
        // This zone is for making the text alone. It ends with the block, so the listing itself
        // runs in St John's time again.
        const testing_support::InZone utc("UTC");
        firstInUtc =
            standin::zonedTimeText(std::chrono::system_clock::from_time_t(first)).substr(0, 19) + "Z";
    }
    EXPECT_EQ(seqsOf({"--until", firstInUtc}),
              seqsWhere([first](standin::UnixSeconds at) { return at <= first; }));
}

TEST_F(EndToEndTest, HistoryFollowPrintsRowsARunningHostSaves) {
    const std::string equipment = startSimulator();
    const std::string config = twoDeviceConfig(equipment);
    ASSERT_EQ(runHost({"--config", config, "--rounds", "1"}), 0) << standardError();
    // Rows are numbered from 1 without gaps, so the number of rows is also the highest sequence
    // number so far.
    const std::size_t before = savedRecordsHex(history, 300).size() + savedRecordsHex(history, 301).size();

    const std::unique_ptr<ChildProcess> follower =
        startHistory({"--history", history, "--follow", "--data-id", "300"});
    std::vector<Json::Value> rows;
    // Reads all the rows of data id 300 that were there, so the next line from the follower can
    // only be a new one. No host is running, so their number stays the same during the loop.
    for (std::size_t i = 0; i < savedRecordsHex(history, 300).size(); ++i) {
        const std::optional<std::string> line = follower->readLine(20s);
        ASSERT_TRUE(line) << "the rows there at the start";
        rows.push_back(parsedLine(*line));
    }
    // Saves into the history while the follower has it open, so reading and writing have to get
    // along.
    auto host = startHost({"--config", config, "--rounds", "1"});
    const std::optional<std::string> line = follower->readLine(30s);
    ASSERT_TRUE(line) << "a row saved after the listing started";
    const Json::Value saved = parsedLine(*line);
    // A number above the earlier total shows that the row comes from the second run and is not an
    // old one printed again.
    EXPECT_GT(saved["seq"].asUInt(), before);
    EXPECT_EQ(saved["dataId"].asUInt(), 300u);
    EXPECT_EQ(host->waitForExit(30s), 0);
    follower->sendSignal(SIGTERM);
    EXPECT_EQ(follower->waitForExit(10s), 0);
}

// A signal is how a --follow ends: the listing is done, no devices stop,
// and nothing is said.
TEST_F(EndToEndTest, HistoryFollowEndsQuietlyOnASignal) {
    const std::string equipment = startSimulator();
    ASSERT_EQ(runHost({"--config", twoDeviceConfig(equipment), "--rounds", "1"}), 0) << standardError();
    // The two usual ways to end it: SIGTERM from another process, SIGINT from Ctrl-C at the
    // terminal.
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const std::string errors = scratch.file("follow-stderr.txt");
        const std::unique_ptr<ChildProcess> follower =
            startHistory({"--history", history, "--follow"}, errors);
        // Its first row is out, so it takes signals.
        ASSERT_TRUE(follower->readLine(20s));
        follower->sendSignal(signal);
        EXPECT_EQ(follower->waitForExit(10s), 0);
        // The running host writes "stopping the devices" on a signal; here even that would be one
        // line too many.
        EXPECT_EQ(fileLines(errors), std::vector<std::string>{});
    }
}

TEST_F(EndToEndTest, HistoryReportsACorruptedRowAndListsTheRowsAfterIt) {
    const std::string equipment = startSimulator();
    // Two devices with two rounds each make at least four rows, so there are rows on both sides of
    // the one to be damaged.
    ASSERT_EQ(runHost({"--config", twoDeviceConfig(equipment), "--rounds", "2"}), 0) << standardError();
    // The row of seq 2 cut short, as a broken disk or a hand edit leaves it.
    testing_support::changeRows(history, "UPDATE history SET record = substr(record, 1, 45) WHERE seq = 2");

    // Read here and not through historyLines, which expects status 0.
    const std::unique_ptr<ChildProcess> listing = startHistory({"--history", history});
    std::vector<Json::Value> rows;
    while (const std::optional<std::string> line = listing->readLine(20s)) {
        rows.push_back(parsedLine(*line));
    }
    // The listing goes on to its end and tells of the damaged row in its status afterwards.
    EXPECT_EQ(listing->waitForExit(10s), 1) << "a row was not a record";
    ASSERT_GE(rows.size(), 4u);
    // The damaged row keeps its place in the listing, with an error in place of its values.
    EXPECT_EQ(rows[1]["seq"].asInt(), 2);
    EXPECT_EQ(rows[1]["error"].asString(), "45 bytes, not a 46-byte record");
    EXPECT_FALSE(rows[1].isMember("bi"));
    for (std::size_t i = 2; i < rows.size(); ++i) {
        // Row i has sequence number i + 1, so nothing after the damaged row was skipped.
        EXPECT_EQ(rows[i]["seq"].asUInt(), i + 1);
        EXPECT_EQ(rows[i]["ai"].size(), 4u) << "rows after it print whole";
    }
}

}  // namespace
