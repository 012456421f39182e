#include "bench/scale/round_arrivals.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace bench {

namespace {

// The records line starts {"dataId":N,... (the runner's own format).
bool parseDataId(const std::string& line, std::uint32_t& dataId) {
    static const std::string key = "\"dataId\":";
    const std::size_t at = line.find(key);
    if (at == std::string::npos) {
        return false;
    }
    dataId = static_cast<std::uint32_t>(std::strtoul(line.c_str() + at + key.size(), nullptr, 10));
    return true;
}

}  // namespace

RoundArrivals::RoundArrivals(std::string fifoPath) : fifoPath_(std::move(fifoPath)) {
    if (mkfifo(fifoPath_.c_str(), 0600) != 0) {
        throw std::runtime_error("mkfifo " + fifoPath_ + ": " + std::strerror(errno));
    }
    reader_ = std::thread([this] { readLines(); });
}

RoundArrivals::~RoundArrivals() {
    stopping_ = true;
    reader_.join();
    unlink(fifoPath_.c_str());
}

std::size_t RoundArrivals::devicesSeen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return arrivals_.size();
}

std::unordered_map<std::uint32_t, std::vector<SteadyTime>> RoundArrivals::snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return arrivals_;
}

void RoundArrivals::readLines() {
    // Non-blocking, so that the reader notices the end of the run even when
    // no writer ever came.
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
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
            std::uint32_t dataId = 0;
            if (parseDataId(pending.substr(start, end - start), dataId)) {
                arrivals_[dataId].push_back(now);
            }
        }
        pending.erase(0, start);
    }
    close(fd);
}

}  // namespace bench
