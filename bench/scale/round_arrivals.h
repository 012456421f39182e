// When each device's rounds reach the host's records output: the runner
// writes one line per posted record into a FIFO, and a thread here stamps
// each line with the time it arrives.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/driver/fifo_lines.h"

namespace bench {

class RoundArrivals {
public:
    // Makes the FIFO at `fifoPath`; reading starts once a writer opens it.
    explicit RoundArrivals(std::string fifoPath);

    const std::string& path() const { return lines_.path(); }

    // Devices that have posted at least one round so far.
    std::size_t devicesSeen() const;

    // Every device's arrival times so far, in order.
    std::unordered_map<std::uint32_t, std::vector<SteadyTime>> snapshot() const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::uint32_t, std::vector<SteadyTime>> arrivals_;
    // Last, so that its reading thread ends before the map goes.
    FifoLines lines_;
};

// The data id of a records line, which starts {"dataId":N,... (the runner's
// own format); false for any other line.
bool parseRecordDataId(const std::string& line, std::uint32_t& dataId);

}  // namespace bench
