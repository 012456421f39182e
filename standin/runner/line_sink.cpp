#include "standin/runner/line_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace standin {
namespace {

int openEmptied(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::runtime_error(path + ": cannot write: " + std::strerror(errno));
    }
    return fd;
}

// A regular file's current end, where a torn line can be cut off again.
std::int64_t cuttableEnd(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return -1;
    }
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    return end < 0 ? -1 : static_cast<std::int64_t>(end);
}

}  // namespace

LineSink::LineSink(const std::string& path)
    : ownsDescriptor_(true), fd_(openEmptied(path)), wholeEnd_(cuttableEnd(fd_)), failures_(path, "lines")
{
}

LineSink::LineSink(StandardError)
    : ownsDescriptor_(false), fd_(STDERR_FILENO), failures_("standard error", "lines")
{
}

LineSink::~LineSink()
{
    if (ownsDescriptor_) {
        ::close(fd_);
    }
}

int LineSink::writeWhole(const std::string& bytes)
{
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
            if (::ftruncate(fd_, static_cast<off_t>(wholeEnd_)) == 0) {
                ::lseek(fd_, static_cast<off_t>(wholeEnd_), SEEK_SET);
            }
        }
        return error;
    }
    if (wholeEnd_ >= 0) {
        wholeEnd_ += static_cast<std::int64_t>(bytes.size());
    }
    return 0;
}

void LineSink::write(const std::string& line)
{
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

std::uint64_t LineSink::lostLines() const { return failures_.failures(); }

LineSink& standardErrorLines()
{
    static LineSink standardError{LineSink::StandardError{}};
    return standardError;
}

void reportProblem(const std::string& message) { standardErrorLines().write("zevo-host: " + message); }

}  // namespace standin
