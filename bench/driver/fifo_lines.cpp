#include "bench/driver/fifo_lines.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace bench {

FifoLines::FifoLines(std::string fifoPath, LineHandler onLine)
    : fifoPath_(std::move(fifoPath)), onLine_(std::move(onLine)) {
    if (mkfifo(fifoPath_.c_str(), 0600) != 0) {
        throw std::runtime_error("mkfifo " + fifoPath_ + ": " + std::strerror(errno));
    }
    reader_ = std::thread([this] { readLines(); });
}

FifoLines::~FifoLines() {
    stopping_ = true;
    reader_.join();
    unlink(fifoPath_.c_str());
}

void FifoLines::readLines() {
    // Non-blocking, so that the reader notices the end of the run even when
    // no writer ever came; and opened at once, so that a writer opening the
    // FIFO for writing (which blocks until a reader is there) gets going.
    const int fd = open(fifoPath_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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
            // No writer (yet, or any more): wait for one.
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
