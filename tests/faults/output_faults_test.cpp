// The runner's outputs when they are wrong or fail: an output that is the
// history by another name, a history it may not write, a full disk. The
// history must come out intact, the fault must be told on standard error
// and in the exit status, and a records or events file must hold whole
// lines only.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "standin/history/history_store.h"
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

constexpr unsigned kFirstId = 700;

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Every line of a records or events file is one whole JSON object, and the
// file ends with a line's end.
void expectWholeLines(const std::string& path) {
    const std::string text = fileText(path);
    ASSERT_TRUE(text.empty() || text.back() == '\n') << path << " ends in a torn line";
    const Json::CharReaderBuilder builder;
    for (const std::string& line : testing_support::fileLines(path)) {
        Json::Value value;
        std::string errors;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        EXPECT_TRUE(reader->parse(line.data(), line.data() + line.size(), &value, &errors) &&
                    value.isObject())
            << "torn line: " << line;
    }
}

class OutputFaultsTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(equipment.port(), 0); }

    std::string config(unsigned devices) const {
        return scratch.write("site.json", testing_support::configText(testing_support::fleetConfig(
                                              loopbackAddress(equipment.port()), kFirstId, devices)));
    }

    // A history with one row in it, which every case must leave there.
    void seedHistory() const {
        standin::HistoryStore history(historyPath);
        history.append(kFirstId, "2026-12-20T08:00:00", std::vector<std::uint8_t>(46, 0x11));
    }

    void expectHistoryIntact(std::size_t rowsAtLeast) const {
        EXPECT_EQ(queryRows(historyPath, "PRAGMA integrity_check"),
                  (std::vector<std::vector<std::string>>{{"ok"}}));
        EXPECT_GE(queryRows(historyPath, "SELECT seq FROM history").size(), rowsAtLeast);
    }

    std::unique_ptr<standin::ChildProcess> start(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"--config", config(1), "--history", historyPath});
        return startRunner(arguments, stderrPath, false);
    }

    Simulator equipment{{"--bind", "127.0.0.1:0"}};
    testing_support::ScratchDirectory scratch;
    const std::string historyPath = scratch.file("history.db");
    const std::string stderrPath = scratch.file("stderr.txt");
};

// Each output named here is a file the run reads, by another spelling or
// a link, or a file still to be made where the dictionaries are read:
// refused before anything is opened for writing, so the file keeps what
// it held, and one still to be made is not made.
struct SharedOutput {
    const char* name;
    const char* option;
    // The output's path, made in the scratch directory next to history.db;
    // the runner's working directory is the scratch directory.
    std::function<std::string(const testing_support::ScratchDirectory&)> path;
    // What the refusal says after the option.
    const char* refusal;
    // The file to be left as it was, in the scratch directory.
    const char* kept;
};

const char* const kSameAsHistory = "names the same file as --history";
const char* const kInDictionaries = "names a file under the dictionaries' directory (ini)";

std::string linkedTo(const testing_support::ScratchDirectory& scratch, const char* target, const char* name) {
    const std::string link = scratch.file(name);
    return ::link(scratch.file(target).c_str(), link.c_str()) == 0 ? link : "link failed";
}

TEST_F(OutputFaultsTest, AnOutputThatIsAFileTheRunReadsIsRefusedAtStart) {
    const std::vector<SharedOutput> outputs = {
        {"records_by_another_spelling", "--records",
         [](const auto& scratch) { return scratch.path() + "/./history.db"; }, kSameAsHistory, "history.db"},
        {"events_through_a_symbolic_link", "--events",
         [](const auto& scratch) {
             const std::string link = scratch.file("events.jsonl");
             return symlink("history.db", link.c_str()) == 0 ? link : "symlink failed";
         },
         kSameAsHistory, "history.db"},
        {"records_through_a_hard_link", "--records",
         [](const auto& scratch) { return linkedTo(scratch, "history.db", "records.jsonl"); }, kSameAsHistory,
         "history.db"},
        {"events_into_the_write_ahead_log", "--events",
         [](const auto& scratch) { return scratch.file("history.db-wal"); }, kSameAsHistory, "history.db"},
        {"records_into_the_configuration", "--records", [](const auto&) { return std::string("site.json"); },
         "names the same file as --config", "site.json"},
        {"plugin_output_into_the_configuration", "--plugin-output",
         [](const auto&) { return std::string("./site.json"); }, "names the same file as --config",
         "site.json"},
        {"records_into_the_loaded_plugin", "--records",
         [](const auto& scratch) { return linkedTo(scratch, "vatu_korm1.so", "records.jsonl"); },
         "names the same file as --plugin", "vatu_korm1.so"},
        {"events_into_a_device_dictionary", "--events",
         [](const auto&) { return std::string("ini/../ini/700.ini"); }, "names the same file as a dictionary",
         "ini/700.ini"},
        {"events_into_a_vendor_dictionary", "--events",
         [](const auto& scratch) { return scratch.file("ini/tarsel/vatu_korm1.ini"); },
         "names the same file as a dictionary", "ini/tarsel/vatu_korm1.ini"},
        {"events_new_in_the_dictionaries", "--events",
         [](const auto&) { return std::string("ini/events.jsonl"); }, kInDictionaries, "ini/700.ini"},
        {"records_new_in_a_vendor_directory", "--records",
         [](const auto& scratch) { return scratch.file("ini/../ini/tarsel/records.jsonl"); }, kInDictionaries,
         "ini/tarsel/vatu_korm1.ini"},
        {"plugin_output_new_through_a_link_to_the_directory", "--plugin-output",
         [](const auto& scratch) {
             return symlink("ini", scratch.file("settings").c_str()) == 0 ? std::string("settings/lines.txt")
                                                                          : "symlink failed";
         },
         kInDictionaries, "ini/700.ini"},
        {"events_through_a_dangling_link_into_the_directory", "--events",
         [](const auto& scratch) {
             const std::string link = scratch.file("events.jsonl");
             return symlink("ini/tarsel/events.jsonl", link.c_str()) == 0 ? link : "symlink failed";
         },
         kInDictionaries, "ini/tarsel/vatu_korm1.ini"},
    };
    seedHistory();
    // The plug-in is a copy of the built one, which a failing case would
    // destroy.
    scratch.write("vatu_korm1.so", fileText(VATU_KORM1_PLUGIN_PATH));
    ASSERT_EQ(mkdir(scratch.file("ini").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(scratch.file("ini/tarsel").c_str(), 0755), 0);
    scratch.write("ini/700.ini", "[AI]\nsupply_temp=010101001,Supply air temperature\n[ALARM]\n");
    scratch.write("ini/tarsel/vatu_korm1.ini", "[AI]\n[ALARM]\n");
    const std::vector<std::string> inScratch = {"/usr/bin/env", "--chdir=" + scratch.path(), "--"};
    config(1);
    for (const SharedOutput& output : outputs) {
        SCOPED_TRACE(output.name);
        const std::string kept = fileText(scratch.file(output.kept));
        const std::string path = output.path(scratch);
        // The path as the runner, working in the scratch directory, takes it.
        const std::string where = path.front() == '/' ? path : scratch.file(path);
        struct stat status {};
        const bool existed = stat(where.c_str(), &status) == 0;
        const auto runner = startRunner({"--config", "site.json", "--history", historyPath, "--plugin",
                                         scratch.file("vatu_korm1.so"), output.option, path, "--rounds", "1"},
                                        stderrPath, false, inScratch);
        EXPECT_EQ(runner->waitForExit(60s), 2);
        const std::string errors = fileText(stderrPath);
        EXPECT_NE(errors.find(std::string(output.option) + " " + output.refusal), std::string::npos)
            << errors;
        EXPECT_EQ(fileText(scratch.file(output.kept)), kept) << output.kept << " was written to";
        EXPECT_TRUE(existed || stat(where.c_str(), &status) != 0) << path << " was made";
        expectHistoryIntact(1);
        EXPECT_EQ(queryRows(historyPath, "SELECT seq FROM history").size(), 1u);
        if (lstat(where.c_str(), &status) == 0 && (S_ISLNK(status.st_mode) || status.st_nlink > 1)) {
            unlink(where.c_str());
        }
    }
}

// Only ini/ itself and what lies below it are the dictionaries': a
// directory whose name merely starts the same is any other.
TEST_F(OutputFaultsTest, AnOutputBesideTheDictionariesIsTaken) {
    ASSERT_EQ(mkdir(scratch.file("ini").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(scratch.file("ini.old").c_str(), 0755), 0);
    config(1);
    const auto runner = startRunner({"--config", "site.json", "--history", historyPath, "--records",
                                     "ini.old/records.jsonl", "--rounds", "1"},
                                    stderrPath, false, {"/usr/bin/env", "--chdir=" + scratch.path(), "--"});
    EXPECT_EQ(runner->waitForExit(60s), 0) << fileText(stderrPath);
    expectWholeLines(scratch.file("ini.old/records.jsonl"));
    EXPECT_FALSE(fileText(scratch.file("ini.old/records.jsonl")).empty());
}

// Records and events of an earlier run stay: a restarted host appends.
TEST_F(OutputFaultsTest, AnExistingRecordsFileIsAppendedTo) {
    const std::string earlier = "{\"dataId\":1,\"earlier\":true}\n";
    const std::string records = scratch.write("records.jsonl", earlier);
    const auto runner = start({"--records", records, "--rounds", "1"});
    EXPECT_EQ(runner->waitForExit(60s), 0) << fileText(stderrPath);
    const std::string text = fileText(records);
    EXPECT_EQ(text.substr(0, earlier.size()), earlier);
    EXPECT_GT(text.size(), earlier.size());
    expectWholeLines(records);
}

TEST_F(OutputFaultsTest, AHistoryThatCannotBeWrittenIsRefusedAtStart) {
    seedHistory();
    ASSERT_EQ(chmod(historyPath.c_str(), 0444), 0);
    std::vector<std::string> launcher;
    if (geteuid() == 0) {
        // Root writes a file of mode 444: the runner runs as nobody, as a
        // site's service user would.
        launcher = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        if (access(launcher.front().c_str(), X_OK) != 0) {
            GTEST_SKIP() << "running as root, and no setpriv to run the runner as an unprivileged user";
        }
        // A build tree under a directory that only root may enter (mktemp -d
        // makes one of mode 700) is out of the unprivileged user's reach.
        if (startRunner({"--version"}, stderrPath, false, launcher)->waitForExit(60s) != 0) {
            GTEST_SKIP() << "the unprivileged user cannot run the built zevo-host: " << fileText(stderrPath);
        }
        ASSERT_EQ(chmod(scratch.path().c_str(), 0777), 0);
    }
    const std::string records = scratch.file("records.jsonl");
    const auto runner =
        startRunner({"--config", config(1), "--history", historyPath, "--records", records, "--rounds", "1"},
                    stderrPath, false, launcher);
    EXPECT_EQ(runner->waitForExit(60s), 1);
    const std::string errors = fileText(stderrPath);
    EXPECT_NE(errors.find(historyPath + ": cannot write"), std::string::npos) << errors;
    EXPECT_EQ(fileText(records), "") << "a device ran on a history that takes no row";
    EXPECT_EQ(queryRows(historyPath, "SELECT seq FROM history").size(), 1u);
}

// An output that fails all through the run: every line is left out, told
// once, counted at the end, and the run ends 1, while the history gets its
// rows.
struct FullOutput {
    const char* option;
    const char* countText;
};

TEST_F(OutputFaultsTest, LinesThatCannotBeWrittenAreToldOnceAndFailTheRun) {
    for (const FullOutput& output : {FullOutput{"--records", "2 lines left out in this run"},
                                     FullOutput{"--events", "lines left out in this run"}}) {
        SCOPED_TRACE(output.option);
        const auto runner = start({output.option, "/dev/full", "--rounds", "2"});
        EXPECT_EQ(runner->waitForExit(60s), 1);
        const std::string errors = fileText(stderrPath);
        EXPECT_EQ(occurrences(errors, "zevo-host: /dev/full: cannot write: No space left on device"), 1u)
            << errors;
        EXPECT_NE(errors.find("zevo-host: /dev/full: "), std::string::npos) << errors;
        EXPECT_NE(errors.find(output.countText), std::string::npos) << errors;
        expectHistoryIntact(2);
    }
}

// Log rotation at its worst: hundreds of SIGHUPs a second while 50
// devices post, the files renamed between some of them. Every record and
// every save's event is in one of the files, whole: as many lines as the
// history has rows.
TEST_F(OutputFaultsTest, RotationInAStormOfHangUpsLosesNoLine) {
    const std::string records = scratch.file("records.jsonl");
    const std::string events = scratch.file("events.jsonl");
    const auto runner = startRunner({"--config", config(50), "--history", historyPath, "--records", records,
                                     "--events", events, "--rounds", "3"},
                                    stderrPath, false);
    // SIGHUP is the runner's only once it has started: before that it ends
    // the process, as it does any other.
    ASSERT_TRUE(eventually([&] { return !fileText(records).empty(); }, 60s)) << fileText(stderrPath);
    std::vector<std::string> files = {records, events};
    for (int hangUps = 1; !runner->waitForExit(std::chrono::milliseconds(1)); ++hangUps) {
        if (hangUps % 7 == 0) {
            const std::string suffix = "." + std::to_string(hangUps);
            for (const std::string& path : {records, events}) {
                // Not there when the runner has not yet taken a SIGHUP since
                // the last rename.
                if (rename(path.c_str(), (path + suffix).c_str()) == 0) {
                    files.push_back(path + suffix);
                }
            }
        }
        runner->sendSignal(SIGHUP);
    }
    ASSERT_EQ(runner->waitForExit(0s), 0) << fileText(stderrPath);
    std::size_t recordLines = 0;
    std::size_t saveLines = 0;
    for (const std::string& path : files) {
        expectWholeLines(path);
        for (const std::string& line : testing_support::fileLines(path)) {
            recordLines += line.find("\"dataType\":5156") != std::string::npos ? 1 : 0;
            saveLines += line.find("\"name\":\"SaveDeviceHistory\"") != std::string::npos ? 1 : 0;
        }
    }
    const std::size_t rows = queryRows(historyPath, "SELECT seq FROM history").size();
    EXPECT_GE(rows, 150u);
    EXPECT_EQ(recordLines, rows);
    EXPECT_EQ(saveLines, rows);
    EXPECT_GT(files.size(), 20u) << "the run ended before the files were renamed often";
}

// A small tmpfs of its own, in a mount namespace of this test's process
// (each case runs in its own), so nothing outside sees it.
class SmallTmpfs {
public:
    explicit SmallTmpfs(const std::string& path) : path_(path) {
        mkdir(path.c_str(), 0755);
        mounted_ = unshare(CLONE_NEWNS) == 0 &&
                   mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   mount("zevo-test", path.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~SmallTmpfs() {
        if (mounted_) {
            umount2(path_.c_str(), MNT_DETACH);
        }
    }

    bool mounted() const { return mounted_; }

    // Fills it up but for one page, which the runner's lines then fill.
    bool fillAllButOnePage(const std::string& filler) const {
        const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string block(4096, 'f');
        off_t size = 0;
        for (ssize_t written = 0; (written = write(fd, block.data(), block.size())) > 0;) {
            size += written;
        }
        const bool full = errno == ENOSPC && ftruncate(fd, size - 4096) == 0;
        close(fd);
        return full;
    }

private:
    std::string path_;
    bool mounted_ = false;
};

TEST_F(OutputFaultsTest, ARecordsFileOnAFullDiskKeepsWholeLinesAndResumesWhenSpaceReturns) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    }
    const SmallTmpfs disk(scratch.file("small"));
    ASSERT_TRUE(disk.mounted()) << std::strerror(errno);
    const std::string filler = scratch.file("small/filler");
    ASSERT_TRUE(disk.fillAllButOnePage(filler));
    const std::string records = scratch.file("small/records.jsonl");
    // Twenty records a round fill more than one page in the first round.
    const auto runner = startRunner(
        {"--config", config(20), "--history", historyPath, "--records", records, "--seconds", "120"},
        stderrPath, false);
    const auto told = [this](const std::string& what) {
        return [this, what] { return fileText(stderrPath).find(what) != std::string::npos; };
    };
    ASSERT_TRUE(eventually(told(records + ": cannot write: No space left on device"), 60s))
        << fileText(stderrPath);
    expectWholeLines(records);
    const std::size_t linesWhenFull = testing_support::fileLines(records).size();

    ASSERT_EQ(unlink(filler.c_str()), 0);
    ASSERT_TRUE(eventually(told(records + ": writing again; "), 60s)) << fileText(stderrPath);
    // Writing may come back within the first round, before every device
    // has saved its row: the stop waits for the round that the history
    // is checked for.
    ASSERT_TRUE(
        eventually([this] { return queryRows(historyPath, "SELECT seq FROM history").size() >= 20; }, 60s));
    runner->sendSignal(SIGTERM);
    EXPECT_EQ(runner->waitForExit(30s), 1) << "lines were lost: the run must not end 0";
    expectWholeLines(records);
    EXPECT_GT(testing_support::fileLines(records).size(), linesWhenFull);
    EXPECT_NE(fileText(stderrPath).find(records + ": "), std::string::npos);
    expectHistoryIntact(20);
}

}  // namespace
}  // namespace faults
