#include "standin/runner/outputs/line_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>

#include "standin/files/named_file.h"
#include "standin/runner/config/config_error.h"

namespace standin {
namespace {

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

// Appended to, never emptied: a file named by mistake keeps what it held,
// and a restarted host goes on after the lines of its last run. Appending
// also keeps the lines of two descriptors of the same file (the old one
// and the new one across a reopen) from writing over each other.
int openOutputFile(const std::string& path) {
    try {
        return openForAppending(path);
    } catch (const NamedFileError& error) {
        const std::string problem = std::string("cannot write: ") + error.what();
        if (error.kind() == NamedFileError::Kind::notAFile) {
            // Named wrong, as an output that is the history is.
            throw ConfigError(path, TextPosition{}, problem);
        }
        throw std::runtime_error(path + ": " + problem);
    }
}

std::optional<int> reopenOutputFile(const std::string& path) {
    try {
        return openForAppending(path);
    } catch (const NamedFileError& error) {
        reportProblem(LinePriority::warning,
                      path + ": cannot reopen: " + error.what() + "; writing on to the file it had");
        return std::nullopt;
    }
}

LineSink::LineSink(const std::string& path)
    : ownsDescriptor_(true),
      prefixesPriority_(false),
      path_(path),
      fd_(openOutputFile(path)),
      wholeEnd_(cuttableEnd(fd_)),
      failures_(path, "lines") {
    std::lock_guard<std::mutex> lock(openFilesMutex);
    openFiles.insert(this);
}

LineSink::LineSink(StandardError)
    : ownsDescriptor_(false),
      prefixesPriority_(standardErrorIsJournal()),
      fd_(STDERR_FILENO),
      failures_("standard error", "lines") {}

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
    const std::optional<int> fd = reopenOutputFile(path_);
    if (!fd) {
        return;
    }
    {
        // The end is taken under the lock: a line written to the old
        // descriptor a moment ago may be the new file's last.
        std::lock_guard<std::mutex> lock(mutex_);
        ::close(fd_);
        fd_ = *fd;
        wholeEnd_ = cuttableEnd(fd_);
    }
    reportProblem(LinePriority::info, path_ + ": reopened");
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

void LineSink::write(const std::string& line, LinePriority priority) {
    const std::string prefix =
        prefixesPriority_ ? "<" + std::to_string(static_cast<int>(priority)) + ">" : std::string();
    std::optional<std::string> news;
    bool failed = false;
    {
        // The streak follows the writes' order, so its two messages do too.
        std::lock_guard<std::mutex> lock(mutex_);
        const int error = writeWhole(prefix + line + '\n');
        failed = error != 0;
        news = failed ? failures_.failed(std::strerror(error)) : failures_.succeeded();
    }
    // Standard error's own failures have nowhere to be told.
    if (news && ownsDescriptor_) {
        reportProblem(failed ? LinePriority::warning : LinePriority::info, *news);
    }
}

std::uint64_t LineSink::lostLines() const {
    return failures_.failures();
}

LineSink& standardErrorLines() {
    static LineSink standardError{LineSink::StandardError{}};
    return standardError;
}

bool standardErrorIsJournal() {
    static const bool journal = isJournalStream(std::getenv("JOURNAL_STREAM"), STDERR_FILENO);
    return journal;
}

void reportProblem(LinePriority priority, const std::string& message) {
    standardErrorLines().write("zevo-host: " + message, priority);
}

}  // namespace standin
