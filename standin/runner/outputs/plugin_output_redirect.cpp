#include "standin/runner/outputs/plugin_output_redirect.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "standin/files/named_file.h"
#include "standin/runner/outputs/line_sink.h"

namespace standin {
namespace {

// The redirect of this process, for reopenPluginOutput: it joins at its
// construction and leaves at its destruction, both under the lock, so a
// SIGHUP while the run ends never reaches one that is gone.
std::mutex redirectMutex;
PluginOutputRedirect* activeRedirect = nullptr;

std::string targetPath(const PluginOutput& output) {
    return output.target == PluginOutput::Target::file ? output.path : std::string();
}

// Makes `fd` standard output and closes it. With the stream's lock held,
// no thread is inside a write of it, and what it holds goes to the file
// it was written for.
void becomeStandardOutput(int fd) {
    flockfile(stdout);
    std::fflush(stdout);
    ::dup2(fd, STDOUT_FILENO);
    funlockfile(stdout);
    ::close(fd);
}

}  // namespace

PluginOutputRedirect::PluginOutputRedirect(const PluginOutput& output) : path_(targetPath(output)) {
    if (output.target == PluginOutput::Target::standardOutput) {
        return;
    }
    const int fd =
        output.target == PluginOutput::Target::file ? openOutputFile(path_) : openForAppending("/dev/null");
    saved_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_ < 0) {
        const int error = errno;
        ::close(fd);
        throw std::runtime_error(std::string("cannot redirect standard output: ") + std::strerror(error));
    }
    becomeStandardOutput(fd);
    std::lock_guard<std::mutex> lock(redirectMutex);
    activeRedirect = this;
}

PluginOutputRedirect::~PluginOutputRedirect() {
    if (saved_ < 0) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(redirectMutex);
        activeRedirect = nullptr;
    }
    becomeStandardOutput(saved_);
}

void PluginOutputRedirect::reopen() {
    if (path_.empty()) {
        return;
    }
    const std::optional<int> fd = reopenOutputFile(path_);
    if (!fd) {
        return;
    }
    becomeStandardOutput(*fd);
    reportProblem(LinePriority::info, path_ + ": reopened");
}

void reopenPluginOutput() {
    std::lock_guard<std::mutex> lock(redirectMutex);
    if (activeRedirect != nullptr) {
        activeRedirect->reopen();
    }
}

}  // namespace standin
