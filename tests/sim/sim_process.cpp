/*
 * Starts the simulator as a child with its standard output on a pipe and its standard error in a
 * scratch file. A test first reads the port from the child's first output line, then ends the
 * child and collects its exit status with all it wrote to standard error. The file is read only
 * after the wait, so that the text is complete.
 */
#include "tests/sim/sim_process.h"

#include <chrono>
#include <fstream>
#include <iterator>

namespace sim::test {

namespace {

// The counter keeps apart the files of several children started by one test process.
std::string nextStandardErrorName() {
    static int started = 0;
    return "stderr-" + std::to_string(++started) + ".txt";
}

std::vector<std::string> commandLine(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{BACNET_SIM_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

standin::ChildOutputs outputsTo(const std::string& standardError) {
    standin::ChildOutputs outputs;
    outputs.pipeStdout = true;
    outputs.stderrPath = standardError;
    return outputs;
}

}  // namespace

// The scratch file is declared before the process: its path must exist when the child starts, and
// it is removed only after the process member is destroyed.
SimProcess::SimProcess(const std::vector<std::string>& arguments)
    : standardError_(nextStandardErrorName()),
      process_(commandLine(arguments), outputsTo(standardError_.path())) {}

unsigned short SimProcess::listeningPort() {
    const auto line = process_.readLine(std::chrono::seconds(5));
    const std::string prefix = "listening ";
    const std::size_t colon = line ? line->rfind(':') : std::string::npos;
    if (!line || line->rfind(prefix, 0) != 0 || colon == std::string::npos) {
        return 0;
    }
    return static_cast<unsigned short>(std::stoul(line->substr(colon + 1)));
}

Finished SimProcess::finish(int signal) {
    if (signal != 0) {
        process_.sendSignal(signal);
    }
    Finished finished;
    finished.exitStatus = process_.waitForExit(std::chrono::seconds(10)).value_or(-1);
    std::ifstream file(standardError_.path());
    finished.standardError.assign(std::istreambuf_iterator<char>(file), {});
    return finished;
}

}  // namespace sim::test
