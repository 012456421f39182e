// When each device's rounds reach the host's records output: the runner
// writes one line per posted record into a FIFO, and a thread here stamps
// each line with the time it arrives.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace bench {

using SteadyTime = std::chrono::steady_clock::time_point;

class RoundArrivals {
public:
    // Makes the FIFO at `fifoPath`; reading starts once a writer opens it.
    explicit RoundArrivals(std::string fifoPath);
    ~RoundArrivals();

    RoundArrivals(const RoundArrivals&) = delete;
    RoundArrivals& operator=(const RoundArrivals&) = delete;

    const std::string& path() const { return fifoPath_; }

    // Devices that have posted at least one round so far.
    std::size_t devicesSeen() const;

    // Every device's arrival times so far, in order.
    std::unordered_map<std::uint32_t, std::vector<SteadyTime>> snapshot() const;

private:
    void readLines();

    std::string fifoPath_;
    mutable std::mutex mutex_;
    std::unordered_map<std::uint32_t, std::vector<SteadyTime>> arrivals_;
    std::atomic<bool> stopping_{false};
    std::thread reader_;
};

}  // namespace bench
