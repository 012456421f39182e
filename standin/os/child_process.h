// A program the runner (or a test) starts and stops: the demo's simulator,
// a runner under test. Its standard output can be read line by line, and
// it dies with the thread that started it, so a killed parent leaves no
// simulator behind holding a port.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace standin {

struct ChildOutputs {
    // Empty: the parent's own stream.
    std::string stdoutPath;
    std::string stderrPath;
    // Standard output into a pipe that readLine reads; stdoutPath is then
    // ignored.
    bool pipeStdout = false;
};

class ChildProcess {
public:
    // `argv[0]` is the program's path. Throws std::runtime_error when the
    // process cannot be started; a program that cannot be executed exits
    // with status 127 and says why on its standard error.
    ChildProcess(const std::vector<std::string>& argv, const ChildOutputs& outputs);
    // Kills the process if it still runs, and reaps it.
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of the piped standard output, without its newline;
    // nothing on time-out or when the output ended.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);

    // From now on, whatever else the child writes to the pipe is copied to
    // `fd`, so that the child never blocks on a full pipe.
    void forwardOutputTo(int fd);

    void sendSignal(int signal);

    pid_t pid() const { return pid_; }

    // The exit status (128 + the signal's number for a process killed by a
    // signal), or nothing when it still runs after `timeout`.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
    int processFd_ = -1;
    int outputFd_ = -1;
    std::string pending_;
    std::optional<int> status_;
    std::thread forwarder_;
};

}  // namespace standin
