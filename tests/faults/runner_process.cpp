/*
 * Starts the host as a child process behind an optional launcher, follows its progress by counting
 * lines on its piped output, and reads back whole files such as its captured standard error.
 * waitForRounds depends on startRunner having been called with pipeStdout set.
 */
#include "tests/faults/runner_process.h"

#include <chrono>
#include <fstream>
#include <iterator>

namespace faults {

std::unique_ptr<standin::ChildProcess> startRunner(const std::vector<std::string>& arguments,
                                                   const std::string& stderrPath, bool pipeStdout,
                                                   const std::vector<std::string>& launcher) {
    std::vector<std::string> argv = launcher;
    argv.push_back(ZEVO_HOST_PATH);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    standin::ChildOutputs outputs;
    outputs.pipeStdout = pipeStdout;
    outputs.stdoutPath = "/dev/null";
    outputs.stderrPath = stderrPath;
    return std::make_unique<standin::ChildProcess>(argv, outputs);
}

bool waitForRounds(standin::ChildProcess& runner, int rounds) {
    for (int seen = 0; seen < rounds;) {
        // The 20 s limit applies to each line, so a runner that keeps printing other lines can
        // hold this loop longer.
        const std::optional<std::string> line = runner.readLine(std::chrono::seconds(20));
        if (!line) {
            return false;
        }
        seen += line->rfind("rvSize is ", 0) == 0 ? 1 : 0;
    }
    return true;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace faults
