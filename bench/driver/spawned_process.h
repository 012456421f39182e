// A program a benchmark driver starts (a simulator, the host under load):
// its process id for reading its CPU time and memory from /proc, where its
// output goes, and its end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace bench {

class SpawnedProcess {
public:
    struct Outputs {
        // Empty: the driver's own standard output.
        std::string stdoutPath;
        // Empty: the driver's own standard error.
        std::string stderrPath;
        // Empty: the driver's.
        std::string workingDirectory;
    };

    // `argv[0]` is the program's path. Throws std::runtime_error when the
    // program cannot be started.
    explicit SpawnedProcess(const std::vector<std::string>& argv, const Outputs& outputs = {});
    // Ends the program with SIGKILL if it still runs, and reaps it.
    ~SpawnedProcess();

    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Sends SIGTERM and waits for the exit; the exit status, or nothing when
    // the program had to be killed after `timeout`.
    std::optional<int> stop(std::chrono::milliseconds timeout);

    // Waits for an exit of the program's own; nothing after `timeout`.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace bench
