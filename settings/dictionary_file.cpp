#include "settings/dictionary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <boost/property_tree/ini_parser.hpp>

namespace vatu {
namespace {

// Closes the descriptor on every way out.
class OpenFile {
public:
    explicit OpenFile(const std::string& path)
        // Without blocking: opening a FIFO for reading would otherwise wait
        // for a writer. The flag does not change how a regular file reads.
        : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)) {}
    ~OpenFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int fd() const { return fd_; }

private:
    int fd_;
};

[[noreturn]] void refuse(const std::string& path, const char* why) {
    throw boost::property_tree::ini_parser_error(why, path, 0);
}

}  // namespace

std::string readDictionaryFile(const std::string& path) {
    const OpenFile file(path);
    if (file.fd() < 0) {
        refuse(path, "cannot open file");
    }
    struct stat status {};
    if (::fstat(file.fd(), &status) != 0) {
        refuse(path, "cannot open file");
    }
    if (!S_ISREG(status.st_mode)) {
        refuse(path, "not a regular file");
    }
    if (static_cast<std::size_t>(status.st_size) > kMaxDictionaryBytes) {
        refuse(path, "larger than 64 MiB");
    }
    std::string text;
    text.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[65536];
    // Read to one byte past the bound: a file that grows while it is read
    // is held to it too.
    while (text.size() <= kMaxDictionaryBytes) {
        const ssize_t got = ::read(file.fd(), buffer, sizeof buffer);
        if (got == 0) {
            return text;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            refuse(path, "cannot read file");
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    refuse(path, "larger than 64 MiB");
}

}  // namespace vatu
