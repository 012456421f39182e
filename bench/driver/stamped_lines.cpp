#include "bench/driver/stamped_lines.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace bench {

StampedLines::StampedLines(std::string path, LineHandler onLine, Source source)
    : path_(std::move(path)), onLine_(std::move(onLine)), source_(source) {
    const bool made = source_ == Source::Fifo
                          ? mkfifo(path_.c_str(), 0600) == 0
                          : close(open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)) == 0;
    if (!made) {
        throw std::runtime_error("cannot make " + path_ + ": " + std::strerror(errno));
    }
    reader_ = std::thread([this] { readLines(); });
}

StampedLines::~StampedLines() {
    stopping_ = true;
    reader_.join();
    unlink(path_.c_str());
}

void StampedLines::readLines() {
    // Non-blocking, so that the reader notices the end of the run even when
    // no writer ever came; and opened at once, so that a writer opening the
    // FIFO for writing (which blocks until a reader is there) gets going.
    const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    std::string pending;
    char chunk[65536];
    while (!stopping_) {
        pollfd readable{fd, POLLIN, 0};
        if (poll(&readable, 1, 100) <= 0) {
            continue;
        }
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0) {
            // A FIFO without a writer (yet, or any more), or the end of the
            // file so far: wait for more.
            usleep(10000);
            continue;
        }
        const SteadyTime now = std::chrono::steady_clock::now();
        pending.append(chunk, static_cast<std::size_t>(got));
        std::size_t start = 0;
        for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
            onLine_(pending.substr(start, end - start), now);
        }
        pending.erase(0, start);
    }
    close(fd);
}

}  // namespace bench
