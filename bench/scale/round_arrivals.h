// When each device's rounds reach the host's records output: the runner
// appends one line per posted record to a file, and a thread here stamps
// each line with the time it reads it (at most 10 ms late).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/driver/stamped_lines.h"

namespace bench {

class RoundArrivals {
public:
    // Makes the empty records file at `recordsPath` and reads it as it grows.
    explicit RoundArrivals(std::string recordsPath);

    const std::string& path() const { return lines_.path(); }

    // Devices that have posted at least one round so far.
    std::size_t devicesSeen() const;

    // Every device's arrival times so far, in order.
    std::unordered_map<std::uint32_t, std::vector<SteadyTime>> snapshot() const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::uint32_t, std::vector<SteadyTime>> arrivals_;
    // Last, so that its reading thread ends before the map goes.
    StampedLines lines_;
};

// The data id of a records line, which starts {"dataId":N,... (the runner's
// own format); false for any other line.
bool parseRecordDataId(const std::string& line, std::uint32_t& dataId);

}  // namespace bench
