#include "standin/files/named_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace standin {
namespace {

using Kind = NamedFileError::Kind;

const char* const kNotARegularFile = "not a regular file";

// Closes the descriptor on every way out but release().
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

[[noreturn]] void refuseWithErrno(Kind kind) {
    throw NamedFileError(kind, std::strerror(errno));
}

struct stat statusOf(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        refuseWithErrno(Kind::cannotOpen);
    }
    return status;
}

// A directory says so as the system does ("Is a directory"); every other
// kind of file is "not a regular file".
[[noreturn]] void refuseKind(const struct stat& status, const std::string& noFile) {
    throw NamedFileError(Kind::notAFile, S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : noFile);
}

std::string megabytes(std::size_t bytes) {
    return "larger than " + std::to_string(bytes >> 20) + " MiB";
}

}  // namespace

std::string readRegularFile(const std::string& path, std::size_t maxBytes) {
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer,
    // and is then refused; a regular file reads the same with it.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        refuseWithErrno(Kind::cannotOpen);
    }
    const struct stat status = statusOf(file.get());
    if (!S_ISREG(status.st_mode)) {
        refuseKind(status, kNotARegularFile);
    }
    if (static_cast<std::size_t>(status.st_size) > maxBytes) {
        throw NamedFileError(Kind::cannotRead, megabytes(maxBytes));
    }
    std::string text;
    text.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[65536];
    // To one byte past the bound: a file that grows while it is read is
    // held to it too.
    while (text.size() <= maxBytes) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got == 0) {
            return text;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            refuseWithErrno(Kind::cannotRead);
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    throw NamedFileError(Kind::cannotRead, megabytes(maxBytes));
}

namespace {

// `emptying` is 0 or O_TRUNC, which only a regular file heeds.
int openOutput(const std::string& path, int emptying) {
    const std::string noOutput = std::string(kNotARegularFile) + " (nor a device such as /dev/null)";
    // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) instead of
    // waiting for one; with a reader it opens, and is refused below.
    Descriptor file(::open(
        path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | emptying, 0644));
    if (file.get() < 0) {
        if (errno == ENXIO) {
            // The kernel's word for a FIFO or socket with no one at its end.
            throw NamedFileError(Kind::notAFile, noOutput);
        }
        refuseWithErrno(Kind::cannotOpen);
    }
    const struct stat status = statusOf(file.get());
    if (!S_ISREG(status.st_mode) && !S_ISCHR(status.st_mode)) {
        refuseKind(status, noOutput);
    }
    // A terminal or other device waits for its writes as it should.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        refuseWithErrno(Kind::cannotOpen);
    }
    return file.release();
}

}  // namespace

int openForAppending(const std::string& path) {
    return openOutput(path, 0);
}

int openEmptiedForAppending(const std::string& path) {
    return openOutput(path, O_TRUNC);
}

void requireRegularFileIfPresent(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        refuseKind(status, kNotARegularFile);
    }
}

}  // namespace standin
