// Files named on a command line that are no files: a FIFO (with no one at
// its other end, or with a reader) as the configuration, an output, the
// history, the plug-in, the simulator's values file or request log. Each
// is refused at once with the file's name and why; none may leave the
// program waiting in open(), where no stop signal reaches it. And a stop ends a run that waits for
// its first Who-Is answers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "standin/os/child_process.h"
#include "tests/faults/eventually.h"
#include "tests/faults/runner_process.h"
#include "tests/support/scratch_directory.h"

namespace faults {
namespace {

using namespace std::chrono_literals;

struct NamedFifo {
    const char* name;
    // The program's arguments; FIFO stands for the FIFO's path, DIR for the
    // scratch directory.
    std::vector<std::string> arguments;
    // Whether the FIFO has a reader while the program runs.
    bool withReader;
    int status;
    // What standard error says, FIFO for the FIFO's path.
    std::string message;
};

std::vector<std::string> substituted(const std::vector<std::string>& texts, const std::string& fifo,
                                     const std::string& directory) {
    std::vector<std::string> result;
    for (std::string text : texts) {
        for (const auto& [mark, value] :
             {std::pair<std::string, std::string>{"FIFO", fifo}, {"DIR", directory}}) {
            for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
                text.replace(at, mark.size(), value);
                at += value.size();
            }
        }
        result.push_back(std::move(text));
    }
    return result;
}

TEST(NamedFilesTest, AFifoIsRefusedAtOnceWhereverAFileIsNamed) {
    const std::vector<NamedFifo> cases = {
        {"config_without_writer",
         {ZEVO_HOST_PATH, "--config", "FIFO"},
         false,
         2,
         "zevo-host: FIFO: cannot read: not a regular file"},
        {"records_without_reader",
         {ZEVO_HOST_PATH, "--config", "DIR/site.json", "--history", "DIR/h.db", "--records", "FIFO"},
         false,
         2,
         "zevo-host: FIFO: cannot write: not a regular file (nor a device such as /dev/null)"},
        {"events_with_a_reader",
         {ZEVO_HOST_PATH, "--config", "DIR/site.json", "--history", "DIR/h.db", "--events", "FIFO"},
         true,
         2,
         "zevo-host: FIFO: cannot write: not a regular file (nor a device such as /dev/null)"},
        {"history_of_a_run",
         {ZEVO_HOST_PATH, "--config", "DIR/site.json", "--history", "FIFO"},
         false,
         2,
         "zevo-host: FIFO: cannot open the history: not a regular file"},
        {"plugin",
         {ZEVO_HOST_PATH, "--config", "DIR/site.json", "--plugin", "FIFO"},
         false,
         2,
         "zevo-host: FIFO: cannot load the plug-in: not a regular file"},
        {"history_listed",
         {ZEVO_HOST_PATH, "history", "--history", "FIFO"},
         false,
         1,
         "zevo-host history: FIFO: cannot open: not a regular file"},
        {"history_followed",
         {ZEVO_HOST_PATH, "history", "--follow", "--history", "FIFO"},
         false,
         1,
         "zevo-host history: FIFO: cannot open: not a regular file"},
        {"simulator_values",
         {BACNET_SIM_PATH, "--bind", "127.0.0.1:0", "--values", "FIFO"},
         false,
         2,
         "bacnet-sim: FIFO: cannot read: not a regular file"},
        {"simulator_log_without_reader",
         {BACNET_SIM_PATH, "--bind", "127.0.0.1:0", "--log", "FIFO"},
         false,
         2,
         "bacnet-sim: FIFO: cannot open the request log: not a regular file (nor a device such as "
         "/dev/null)"},
        {"simulator_log_with_a_reader",
         {BACNET_SIM_PATH, "--bind", "127.0.0.1:0", "--log", "FIFO"},
         true,
         2,
         "bacnet-sim: FIFO: cannot open the request log: not a regular file (nor a device such as "
         "/dev/null)"},
    };
    for (const NamedFifo& named : cases) {
        SCOPED_TRACE(named.name);
        const testing_support::ScratchDirectory scratch;
        scratch.write("site.json", R"({"bind": "127.0.0.1:0", "devices": []})");
        const std::string fifo = scratch.file("fifo");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        // Non-blocking, so that this open does not wait for a writer.
        const int reader = named.withReader ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        standin::ChildOutputs outputs;
        outputs.stdoutPath = "/dev/null";
        outputs.stderrPath = scratch.file("stderr.txt");
        standin::ChildProcess program(substituted(named.arguments, fifo, scratch.path()), outputs);
        // A program that waits in open() never ends by itself.
        EXPECT_EQ(program.waitForExit(30s), named.status) << fileText(outputs.stderrPath);
        EXPECT_EQ(fileText(outputs.stderrPath),
                  substituted({named.message}, fifo, scratch.path()).front() + "\n");
        if (reader >= 0) {
            close(reader);
        }
    }
}

TEST(NamedFilesTest, ADeviceAsAnOutputIsStillTaken) {
    const testing_support::ScratchDirectory scratch;
    const std::string config = scratch.write("site.json", R"({"bind": "127.0.0.1:0", "devices": []})");
    const auto runner = startRunner({"--config", config, "--history", scratch.file("h.db"), "--records",
                                     "/dev/null", "--events", "/dev/null"},
                                    scratch.file("stderr.txt"), false);
    // No device, so the run ends at once, after the outputs were opened.
    EXPECT_EQ(runner->waitForExit(30s), 1);
    EXPECT_EQ(fileText(scratch.file("stderr.txt")), "zevo-host: no device is running\n");
}

TEST(NamedFilesTest, AStopEndsARunThatWaitsForItsFirstWhoIsAnswers) {
    const testing_support::ScratchDirectory scratch;
    // Nothing answers on the discard port, and the first Who-Is would wait
    // ten minutes for the answer.
    const std::string config = scratch.write(
        "site.json", R"({"bind": "127.0.0.1:0", "whoIs": "127.0.0.1:9", "discoveryTimeoutMs": 600000,
                         "devices": [{"dataId": 1, "deviceInstance": 5}]})");
    const std::string stderrPath = scratch.file("stderr.txt");
    const auto runner =
        startRunner({"--config", config, "--history", scratch.file("h.db")}, stderrPath, false);
    // The Who-Is is out once the history exists, made just before it.
    ASSERT_TRUE(eventually([&] { return access(scratch.file("h.db").c_str(), F_OK) == 0; }, 30s));
    runner->sendSignal(SIGTERM);
    EXPECT_EQ(runner->waitForExit(30s), 1) << fileText(stderrPath);
    const std::string errors = fileText(stderrPath);
    EXPECT_NE(errors.find("zevo-host: signal SIGTERM: stopping the devices"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("not found"), std::string::npos) << "a stopping run reports no search: " << errors;
}

}  // namespace
}  // namespace faults
