#include "standin/runner/live_book.h"

namespace standin {

void LiveBook::recordPosted(std::uint32_t dataId, const std::vector<std::uint8_t>& record) {
    const std::lock_guard<std::mutex> lock(mutex_);
    devices_[dataId].latestRecord = record;
}

void LiveBook::eventHappened(std::uint32_t dataId, std::string line) {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::deque<std::string>& events = devices_[dataId].recentEvents;
    events.push_back(std::move(line));
    if (events.size() > kRecentEvents) {
        events.pop_front();
    }
}

void LiveBook::rowSaved() {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++rowsSaved_;
}

std::optional<LiveBook::DeviceEntry> LiveBook::entry(std::uint32_t dataId) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = devices_.find(dataId);
    if (found == devices_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::uint64_t LiveBook::rowsSaved() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return rowsSaved_;
}

}  // namespace standin
