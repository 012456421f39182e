#include "standin/runner/line_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>

namespace standin {
namespace {

// Appended to, never emptied: a file named by mistake keeps what it held,
// and a restarted host goes on after the lines of its last run. Appending
// also keeps the lines of two descriptors of the same file (the old one
// and the new one across a reopen) from writing over each other.
int openAppending(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

int openedAtStart(const std::string& path) {
    const int fd = openAppending(path);
    if (fd < 0) {
        throw std::runtime_error(path + ": cannot write: " + std::strerror(errno));
    }
    return fd;
}

// The open files, for reopenLineFiles. A sink joins at its construction
// and leaves at its destruction, both under the lock.
std::mutex openFilesMutex;
std::set<LineSink*> openFiles;

// A regular file's current end, where a torn line can be cut off again.
std::int64_t cuttableEnd(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return -1;
    }
    return static_cast<std::int64_t>(status.st_size);
}

}  // namespace

LineSink::LineSink(const std::string& path)
    : ownsDescriptor_(true),
      path_(path),
      fd_(openedAtStart(path)),
      wholeEnd_(cuttableEnd(fd_)),
      failures_(path, "lines") {
    std::lock_guard<std::mutex> lock(openFilesMutex);
    openFiles.insert(this);
}

LineSink::LineSink(StandardError)
    : ownsDescriptor_(false), fd_(STDERR_FILENO), failures_("standard error", "lines") {}

LineSink::~LineSink() {
    if (ownsDescriptor_) {
        {
            std::lock_guard<std::mutex> lock(openFilesMutex);
            openFiles.erase(this);
        }
        ::close(fd_);
    }
}

void LineSink::reopen() {
    if (!ownsDescriptor_) {
        return;
    }
    const int fd = openAppending(path_);
    if (fd < 0) {
        reportProblem(path_ + ": cannot reopen: " + std::strerror(errno) + "; writing on to the file it had");
        return;
    }
    {
        // The end is taken under the lock: a line written to the old
        // descriptor a moment ago may be the new file's last.
        std::lock_guard<std::mutex> lock(mutex_);
        ::close(fd_);
        fd_ = fd;
        wholeEnd_ = cuttableEnd(fd_);
    }
    reportProblem(path_ + ": reopened");
}

void reopenLineFiles() {
    std::lock_guard<std::mutex> lock(openFilesMutex);
    for (LineSink* sink : openFiles) {
        sink->reopen();
    }
}

int LineSink::writeWhole(const std::string& bytes) {
    // Space for the whole line first, where the file system can reserve it:
    // on a full disk nothing is written, and a reader following the file
    // never sees part of a line for a moment before it is cut off again.
    if (wholeEnd_ >= 0 && ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(wholeEnd_),
                                      static_cast<off_t>(bytes.size())) != 0) {
        if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
            return errno;
        }
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        const int error = written < 0 ? errno : ENOSPC;
        if (done > 0 && wholeEnd_ >= 0) {
            // Nothing more can be done when even the cut fails; the next
            // line then starts after the torn one's bytes.
            static_cast<void>(::ftruncate(fd_, static_cast<off_t>(wholeEnd_)));
        }
        return error;
    }
    if (wholeEnd_ >= 0) {
        wholeEnd_ += static_cast<std::int64_t>(bytes.size());
    }
    return 0;
}

void LineSink::write(const std::string& line) {
    std::optional<std::string> news;
    {
        // The streak follows the writes' order, so its two messages do too.
        std::lock_guard<std::mutex> lock(mutex_);
        const int error = writeWhole(line + '\n');
        news = error != 0 ? failures_.failed(std::strerror(error)) : failures_.succeeded();
    }
    // Standard error's own failures have nowhere to be told.
    if (news && ownsDescriptor_) {
        reportProblem(*news);
    }
}

std::uint64_t LineSink::lostLines() const {
    return failures_.failures();
}

LineSink& standardErrorLines() {
    static LineSink standardError{LineSink::StandardError{}};
    return standardError;
}

void reportProblem(const std::string& message) {
    standardErrorLines().write("zevo-host: " + message);
}

}  // namespace standin
