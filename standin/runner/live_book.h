// What the runner keeps for the live view beyond the devices' health and
// the history: each device's last posted record, its last events, and how
// many rows the history took. Devices write it from their own threads; the
// live view's thread copies from it. Each call holds the book's one lock
// only for the copy, never while anything is formatted or sent.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "standin/history/record_fields.h"

namespace standin {

class LiveBook {
public:
    // The events a device page shows.
    static constexpr std::size_t kRecentEvents = 20;

    struct DeviceEntry {
        std::vector<std::uint8_t> latestRecord;
        std::deque<std::string> recentEvents;
    };

    void recordPosted(std::uint32_t dataId, const std::vector<std::uint8_t>& record);
    // `line` is the call's events-file line.
    void eventHappened(std::uint32_t dataId, std::string line);
    void rowSaved();

    std::optional<DeviceEntry> entry(std::uint32_t dataId) const;
    // The analog inputs of each device's last record, by data id: for
    // /metrics, which asks for every device at once and needs no more.
    std::vector<std::pair<std::uint32_t, std::array<float, kRecordAnalogInputs>>> latestAnalogInputs() const;
    std::uint64_t rowsSaved() const;

private:
    mutable std::mutex mutex_;
    std::map<std::uint32_t, DeviceEntry> devices_;  // guarded by mutex_
    std::uint64_t rowsSaved_ = 0;                   // guarded by mutex_
};

}  // namespace standin
