/*
 * Keeps the arrival times of record lines by data id: the callback given to lines_ parses a line
 * and appends its time under mutex_. The two readers take the same lock, so they can be called
 * while lines still arrive.
 */
#include "bench/scale/round_arrivals.h"

#include <cstdlib>

namespace bench {

bool parseRecordDataId(const std::string& line, std::uint32_t& dataId) {
    static const std::string key = "\"dataId\":";
    const std::size_t at = line.find(key);
    if (at == std::string::npos) {
        return false;
    }
    // The number ends at the first character that is no digit: "dataId":42, gives 42.
    dataId = static_cast<std::uint32_t>(std::strtoul(line.c_str() + at + key.size(), nullptr, 10));
    return true;
}

RoundArrivals::RoundArrivals(std::string recordsPath)
    : lines_(
          std::move(recordsPath),
          [this](const std::string& line, SteadyTime arrived) {
              std::uint32_t dataId = 0;
              if (parseRecordDataId(line, dataId)) {
                  std::lock_guard<std::mutex> lock(mutex_);
                  arrivals_[dataId].push_back(arrived);
              }
          },
          StampedLines::Source::AppendedFile) {}

std::size_t RoundArrivals::devicesSeen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return arrivals_.size();
}

std::unordered_map<std::uint32_t, std::vector<SteadyTime>> RoundArrivals::snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return arrivals_;
}

}  // namespace bench
