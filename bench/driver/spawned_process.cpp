/*
 * Runs a child program and records its end in status_, which stays empty until waitForExit has
 * reaped the child. The destructor and stop look at it before sending a signal, because the kernel
 * may give a reaped child's pid to another process.
 */
#include "bench/driver/spawned_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace bench {

namespace {

std::runtime_error systemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// A normal exit keeps its code; death by signal becomes 128 plus the signal number, so SIGKILL (9)
// gives 137.
int exitStatus(int waitStatus) {
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

}  // namespace

// The file actions run in the child in the order they are added. The directory change comes first,
// so relative output paths are resolved against the new working directory. `argv` must hold at
// least the program's path.
SpawnedProcess::SpawnedProcess(const std::vector<std::string>& argv, const Outputs& outputs) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!outputs.workingDirectory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, outputs.workingDirectory.c_str());
    }
    if (!outputs.stdoutPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputs.stdoutPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (!outputs.stderrPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, outputs.stderrPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    std::vector<char*> arguments;
    for (const std::string& argument : argv) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    // The argument array must end in a null pointer; the other pointers borrow from `argv`, which
    // outlives the call.
    arguments.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        // posix_spawn returns its error number, while systemError reads errno.
        errno = spawned;
        throw systemError("cannot start " + argv[0]);
    }
}

SpawnedProcess::~SpawnedProcess() {
    if (!status_) {
        kill(pid_, SIGKILL);
        int waitStatus = 0;
        // SIGKILL cannot be caught or ignored; this blocking wait then collects the child so that
        // no zombie stays behind.
        waitpid(pid_, &waitStatus, 0);
    }
}

std::optional<int> SpawnedProcess::waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status_) {
        int waitStatus = 0;
        // With WNOHANG the call returns 0 while the child runs.
        if (waitpid(pid_, &waitStatus, WNOHANG) == pid_) {
            status_ = exitStatus(waitStatus);
            break;
        }
        // Tested after the poll, so a zero time-out still looks once.
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
}

std::optional<int> SpawnedProcess::stop(std::chrono::milliseconds timeout) {
    // A child already reaped gets no signal; its stored status is returned at once.
    if (!status_) {
        kill(pid_, SIGTERM);
    }
    return waitForExit(timeout);
}

}  // namespace bench
