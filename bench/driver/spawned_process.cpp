#include "bench/driver/spawned_process.h"

#include <fcntl.h>
#include <poll.h>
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

std::runtime_error systemError(const std::string& what)
{
    return std::runtime_error(what + ": " + std::strerror(errno));
}

int exitStatus(int waitStatus)
{
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

}  // namespace

SpawnedProcess::SpawnedProcess(const std::vector<std::string>& argv, const Outputs& outputs)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!outputs.workingDirectory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, outputs.workingDirectory.c_str());
    }
    int pipeFds[2] = {-1, -1};
    if (outputs.stdoutPath.empty()) {
        if (pipe2(pipeFds, O_CLOEXEC) != 0) {
            throw systemError("pipe");
        }
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    } else {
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
    arguments.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (pipeFds[1] >= 0) {
        close(pipeFds[1]);
        outputFd_ = pipeFds[0];
    }
    if (spawned != 0) {
        errno = spawned;
        if (outputFd_ >= 0) {
            close(outputFd_);
        }
        throw systemError("cannot start " + argv[0]);
    }
}

SpawnedProcess::~SpawnedProcess()
{
    if (!status_) {
        kill(pid_, SIGKILL);
        int waitStatus = 0;
        waitpid(pid_, &waitStatus, 0);
    }
    if (outputFd_ >= 0) {
        close(outputFd_);
    }
}

std::optional<std::string> SpawnedProcess::readLine(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const std::size_t newline = pending_.find('\n');
        if (newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{outputFd_, POLLIN, 0};
        if (outputFd_ < 0 || left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            return std::nullopt;
        }
        char chunk[4096];
        const ssize_t got = read(outputFd_, chunk, sizeof chunk);
        if (got <= 0) {
            return std::nullopt;
        }
        pending_.append(chunk, static_cast<std::size_t>(got));
    }
}

std::optional<int> SpawnedProcess::waitForExit(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status_) {
        int waitStatus = 0;
        if (waitpid(pid_, &waitStatus, WNOHANG) == pid_) {
            status_ = exitStatus(waitStatus);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
}

std::optional<int> SpawnedProcess::stop(std::chrono::milliseconds timeout)
{
    if (!status_) {
        kill(pid_, SIGTERM);
    }
    return waitForExit(timeout);
}

}  // namespace bench
