/*
 * Starts a program with fork and execv, then reads its output, signals it and reaps it.
 * Descriptors are opened before the fork, so a file that cannot be opened is reported by an
 * exception in the parent. Piped output collects in pending_, from which readLine cuts lines until
 * forwardOutputTo hands the rest to a thread. status_ is set once the child is reaped, and from
 * then on guards against signalling or waiting for its pid again.
 */
#include "standin/os/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

namespace standin {
namespace {

std::runtime_error systemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// Only async-signal-safe calls from here to exec: the parent may run other
// threads, whose locks the child inherits held.
[[noreturn]] void execInChild(char* const* argv, pid_t parent, int stdoutFd, int stderrFd) {
    // The runner blocks its stop signals in every thread; a child that kept
    // them blocked could not be stopped by them.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A parent that ended before prctl took effect sends no death signal; the changed parent pid
    // reveals that case.
    if (getppid() != parent) {
        _exit(127);
    }
    if (stdoutFd >= 0) {
        // The duplicate does not inherit close-on-exec, so it survives execv while the descriptor
        // it came from closes.
        dup2(stdoutFd, STDOUT_FILENO);
    }
    if (stderrFd >= 0) {
        dup2(stderrFd, STDERR_FILENO);
    }
    execv(argv[0], argv);
    const char* reason = std::strerror(errno);
    const char prefix[] = "cannot execute ";
    (void)!write(STDERR_FILENO, prefix, sizeof prefix - 1);
    (void)!write(STDERR_FILENO, argv[0], std::strlen(argv[0]));
    (void)!write(STDERR_FILENO, ": ", 2);
    (void)!write(STDERR_FILENO, reason, std::strlen(reason));
    (void)!write(STDERR_FILENO, "\n", 1);
    _exit(127);
}

int openOutput(const std::string& path) {
    if (path.empty()) {
        return -1;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw systemError(path);
    }
    return fd;
}

// True also when the other end hangs up, so the read that follows is what tells data from the end
// of output.
bool waitReadable(int fd, std::chrono::milliseconds timeout) {
    pollfd entry{fd, POLLIN, 0};
    int ready;
    do {
        ready = poll(&entry, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOutputs& outputs) {
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    // execv finds the end of the arguments by this null; the other pointers borrow from argv,
    // which outlives the fork.
    args.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    if (outputs.pipeStdout && pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw systemError("pipe");
    }
    const int stdoutFd = outputs.pipeStdout ? pipeFds[1] : openOutput(outputs.stdoutPath);
    const int stderrFd = openOutput(outputs.stderrPath);

    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        execInChild(args.data(), parent, stdoutFd, stderrFd);
    }
    // The close calls below may change errno, so fork's own reason is kept for the message.
    const int forkErrno = errno;
    // The parent must give up its write end of the pipe: while it held one, reading would never
    // reach the end of output.
    for (const int fd : {stdoutFd, stderrFd}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    outputFd_ = pipeFds[0];
    if (pid_ < 0) {
        errno = forkErrno;
        if (outputFd_ >= 0) {
            close(outputFd_);
        }
        throw systemError("fork");
    }
    // A descriptor that becomes readable when the child ends, so waiting
    // for its exit is a poll with a time-out, not a loop of naps. Kernels
    // before 5.3 have none; there the wait has no time-out.
    processFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

ChildProcess::~ChildProcess() {
    // The order matters: ending the child closes its end of the pipe, which lets the forwarder's
    // read finish and the join return. Only then may the descriptor that thread reads be closed.
    if (!status_) {
        kill(pid_, SIGKILL);
        waitForExit(std::chrono::milliseconds(-1));
    }
    if (forwarder_.joinable()) {
        forwarder_.join();
    }
    if (outputFd_ >= 0) {
        close(outputFd_);
    }
    if (processFd_ >= 0) {
        close(processFd_);
    }
}

// The deadline is fixed once, so output arriving in pieces does not extend it. With "ab\ncd"
// pending, the call returns "ab" and keeps "cd" for the next. A last piece without a newline stays
// in pending_ and is not returned.
std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::size_t newline = pending_.find('\n');
        if (newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Checked after the search above, so a line already pending is returned even with a
        // time-out of zero.
        if (outputFd_ < 0 || left.count() <= 0 || !waitReadable(outputFd_, left)) {
            return std::nullopt;
        }
        char buffer[512];
        const ssize_t got = read(outputFd_, buffer, sizeof buffer);
        if (got <= 0) {
            return std::nullopt;
        }
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

void ChildProcess::forwardOutputTo(int fd) {
    if (outputFd_ < 0 || forwarder_.joinable()) {
        return;
    }
    // Bytes that readLine took beyond its last line go out first, which keeps the output in order.
    // From here the thread reads the pipe, so readLine should no longer be called.
    forwarder_ = std::thread([this, fd, earlier = std::move(pending_)] {
        (void)!write(fd, earlier.data(), earlier.size());
        char buffer[512];
        ssize_t got;
        while ((got = read(outputFd_, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
            if (got > 0) {
                (void)!write(fd, buffer, static_cast<std::size_t>(got));
            }
        }
    });
}

void ChildProcess::sendSignal(int signal) {
    // Once reaped, the pid may belong to another process.
    if (!status_) {
        kill(pid_, signal);
    }
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    if (status_) {
        return status_;
    }
    // A negative time-out, as the destructor passes, skips the poll and blocks in waitpid until
    // the child ends.
    if (processFd_ >= 0 && timeout.count() >= 0 && !waitReadable(processFd_, timeout)) {
        return std::nullopt;
    }
    int status = 0;
    pid_t reaped;
    do {
        reaped = waitpid(pid_, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    if (reaped == pid_) {
        // SIGKILL, number 9, gives 137; an ordinary exit gives its own code.
        status_ = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    }
    return status_;
}

}  // namespace standin
