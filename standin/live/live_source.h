// What the live view shows, as copies: the server's thread asks for them,
// the source copies what it holds under its own locks and lets go before
// any of it is formatted or written to a connection.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "standin/history/history_reader.h"
#include "standin/history/record_fields.h"
#include "standin/live/device_labels.h"

namespace standin {

struct DeviceStatus {
    std::uint32_t dataId = 0;
    std::string address;
    // "never polled", "online", "failing" or "offline", as the runner names them.
    std::string state = "never polled";
    // The host's local time of the last completed round with its UTC
    // offset ("2026-12-21T09:00:05+01:00"), empty before one.
    std::string lastRound;
    // The cause of the last abandoned pass as the runner says it
    // ("time-out after 3000 ms at analog-input 3000244"), empty before one.
    std::string lastCause;
    // The same round as seconds since the Unix epoch, for /metrics.
    std::optional<double> lastRoundSeconds;
    // Each analog input's value in the last record the device posted, in
    // the record's order; absent before one.
    std::optional<std::array<float, kRecordAnalogInputs>> analogInputs;
    std::uint64_t rounds = 0;
    std::uint64_t failedPasses = 0;
    // Failed passes by the kind of their cause ("time-out", "error", ...):
    // a few fixed words, so they make bounded metric labels.
    std::vector<std::pair<std::string, std::uint64_t>> failedByCause;
    // Of its last passes (at most 100), how many there were and how many
    // of them completed.
    std::uint32_t recentPasses = 0;
    std::uint32_t recentPassesCompleted = 0;
    // What the configuration calls the device and its points; null when
    // it says nothing. Shared with the host's copy: copying a status
    // copies no label text.
    std::shared_ptr<const DeviceLabels> labels;
};

struct DeviceDetail {
    DeviceStatus status;
    // The last record the device posted (46 bytes); before one, the newest
    // the history holds of it (a host started again); empty without either.
    std::vector<std::uint8_t> latestRecord;
    // The device's last events, oldest first, each its events-file line.
    std::vector<std::string> recentEvents;
    // False when the host writes no events: the page then shows none.
    bool eventsKept = true;
    // When latestRecord was read from the history: the row's savedAt;
    // empty for a record this host run was posted.
    std::string latestRecordSavedAt;
};

// Figures of the whole host for /metrics.
struct HostFigures {
    std::uint64_t historyRowsSaved = 0;
    // Both absent when the host forwards nothing.
    std::optional<std::uint64_t> historyRowsForwarded;
    // Rows saved and not known to be on the server.
    std::optional<std::uint64_t> historyForwardBacklog;
};

class LiveSource {
public:
    virtual ~LiveSource() = default;

    // Every configured device, by data id.
    virtual std::vector<DeviceStatus> devices() const = 0;
    // The same with only the data id, the state, the counts, the labels,
    // the last round's time as a number and the analog inputs filled in:
    // what /metrics needs, without the texts that cost most to make.
    virtual std::vector<DeviceStatus> deviceCounts() const = 0;
    virtual std::optional<DeviceDetail> device(std::uint32_t dataId) const = 0;
    // The rows of `dataId` saved from `since` to `until` (both inclusive,
    // none for no bound), oldest first, at most `limit` of them.
    virtual std::vector<HistoryRow> history(std::uint32_t dataId, std::optional<UnixSeconds> since,
                                            std::optional<UnixSeconds> until, std::size_t limit) const = 0;
    virtual HostFigures figures() const = 0;
};

}  // namespace standin
