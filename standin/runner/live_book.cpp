/*
 * Keeps each device's latest record and recent event lines in a map by data id, beside a count of
 * saved rows, with one mutex over both; readers get copies.
 */
#include "standin/runner/live_book.h"

namespace standin {

void LiveBook::recordPosted(std::uint32_t dataId, const std::vector<std::uint8_t>& record) {
    const std::lock_guard<std::mutex> lock(mutex_);
    devices_[dataId].latestRecord = record;
}

void LiveBook::eventHappened(std::uint32_t dataId, std::string line) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Indexing creates the entry on first use, so a device known only by its events has an empty
    // latestRecord.
    std::deque<std::string>& events = devices_[dataId].recentEvents;
    events.push_back(std::move(line));
    // Each call adds one line, so dropping one is enough: the 21st pushes out the oldest and
    // leaves 20.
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

std::vector<std::pair<std::uint32_t, std::array<float, kRecordAnalogInputs>>> LiveBook::latestAnalogInputs()
    const {
    std::vector<std::pair<std::uint32_t, std::array<float, kRecordAnalogInputs>>> values;
    const std::lock_guard<std::mutex> lock(mutex_);
    values.reserve(devices_.size());
    for (const auto& [dataId, entry] : devices_) {
        // A device whose record does not decode is left out, so the result can be shorter than the
        // map.
        if (const auto analog = decodeAnalogInputs(entry.latestRecord)) {
            values.emplace_back(dataId, *analog);
        }
    }
    return values;
}

std::uint64_t LiveBook::rowsSaved() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return rowsSaved_;
}

}  // namespace standin
