/*
 * Answers the live view's requests from three places: health snapshots give each device's status,
 * the book its latest inputs, record and events, and the history file the rows saved. One
 * conversion makes every status, with texts for the device list and the detail, without them for
 * the counts. The detail turns to the file only when the book holds no record. The sources are
 * held by reference or pointer, not owned, so they must outlive this object.
 */
#include "standin/runner/runner_live_source.h"

#include <chrono>

#include "standin/history/history_reader.h"
#include "standin/time/local_time.h"

namespace standin {

DeviceStatus liveStatusOf(const DeviceHealthSnapshot& health, bool withTexts) {
    DeviceStatus status;
    status.dataId = health.dataId;
    status.state = nameOf(health.state);
    status.labels = health.labels;
    // A device that has completed no round keeps the default here, and its text below stays unset
    // too.
    if (health.lastRound) {
        // A double keeps the fraction of a second: 1500 ms after the epoch is 1.5.
        status.lastRoundSeconds = std::chrono::duration<double>(health.lastRound->time_since_epoch()).count();
    }
    if (withTexts) {
        status.address = health.address;
        if (health.lastRound) {
            status.lastRound = zonedTimeText(*health.lastRound);
        }
        if (health.lastFailure) {
            status.lastCause = describe(*health.lastFailure);
        }
    }
    status.rounds = health.roundsCompleted;
    status.failedPasses = health.failedPasses;
    status.recentPasses = health.recentPasses;
    status.recentPassesCompleted = health.recentPassesCompleted;
    for (const auto& [kind, count] : health.failedPassesByCause) {
        status.failedByCause.emplace_back(nameOf(kind), count);
    }
    return status;
}

RunnerLiveSource::RunnerLiveSource(const DeviceHealth& health, const LiveBook& book,
                                   const HistoryStore& history, bool eventsKept,
                                   const HistoryForwarder* forwarder)
    : health_(health), book_(book), history_(history), eventsKept_(eventsKept), forwarder_(forwarder) {}

namespace {

std::vector<DeviceStatus> statusesOf(const DeviceHealth& health, bool withTexts) {
    const std::vector<DeviceHealthSnapshot> snapshots = health.snapshot();
    std::vector<DeviceStatus> statuses;
    statuses.reserve(snapshots.size());
    for (const DeviceHealthSnapshot& snapshot : snapshots) {
        statuses.push_back(liveStatusOf(snapshot, withTexts));
    }
    return statuses;
}

}  // namespace

std::vector<DeviceStatus> RunnerLiveSource::devices() const {
    return statusesOf(health_, true);
}

std::vector<DeviceStatus> RunnerLiveSource::deviceCounts() const {
    std::vector<DeviceStatus> statuses = statusesOf(health_, false);
    // Both lists are by data id: one walk pairs them.
    const auto analog = book_.latestAnalogInputs();
    auto next = analog.begin();
    for (DeviceStatus& status : statuses) {
        // Passes over inputs whose id has no status. With statuses 1, 3 and inputs 1, 2, 3, the
        // step to status 3 skips 2. A status without inputs leaves `next` where it is, ready for a
        // later id; were either list out of order, matches would be missed.
        while (next != analog.end() && next->first < status.dataId) {
            ++next;
        }
        if (next != analog.end() && next->first == status.dataId) {
            status.analogInputs = next->second;
        }
    }
    return statuses;
}

std::optional<DeviceDetail> RunnerLiveSource::device(std::uint32_t dataId) const {
    // An id unknown to the health ends the request here, before the book or the file is asked.
    const std::optional<DeviceHealthSnapshot> snapshot = health_.snapshot(dataId);
    if (!snapshot) {
        return std::nullopt;
    }
    DeviceDetail detail;
    detail.status = liveStatusOf(*snapshot);
    detail.eventsKept = eventsKept_;
    // The status and the book's entry come from separate calls, so a record posted in between can
    // show here while the status still counts the round before.
    if (const std::optional<LiveBook::DeviceEntry> entry = book_.entry(dataId)) {
        detail.latestRecord = entry->latestRecord;
        if (eventsKept_) {
            detail.recentEvents.assign(entry->recentEvents.begin(), entry->recentEvents.end());
        }
    }
    if (detail.latestRecord.empty()) {
        // Nothing posted in this run yet: the page shows what the host
        // saved of the device before, rather than nothing. A history that
        // cannot be read leaves the status to be shown; the page's own
        // history request then reports the fault.
        try {
            HistoryFilter filter;
            filter.dataIds = {dataId};
            HistoryReader reader(history_.path(), filter);
            if (std::optional<HistoryRow> row = reader.newestRow()) {
                detail.latestRecord = std::move(row->record);
                // Set only on this path, so a saved time marks a record that came from the file
                // and not from a post of this run.
                detail.latestRecordSavedAt = std::move(row->savedAt);
            }
        } catch (const HistoryError&) {
            // Shown without a record.
        }
    }
    return detail;
}

// Unlike device(), this lets a HistoryError through to the caller, so an unreadable file is not
// mistaken for a device without rows.
std::vector<HistoryRow> RunnerLiveSource::history(std::uint32_t dataId, std::optional<UnixSeconds> since,
                                                  std::optional<UnixSeconds> until, std::size_t limit) const {
    HistoryFilter filter;
    filter.dataIds = {dataId};
    filter.since = since;
    filter.until = until;
    // A reader of its own for each request: it holds no transaction, and
    // the server's thread is its only user.
    HistoryReader reader(history_.path(), filter);
    return reader.rowsAfter(0, limit);
}

HostFigures RunnerLiveSource::figures() const {
    HostFigures figures;
    figures.historyRowsSaved = book_.rowsSaved();
    // Without a forwarder, both forwarding figures keep their defaults.
    if (forwarder_ != nullptr) {
        figures.historyRowsForwarded = forwarder_->forwardedRows();
        // The backlog is reckoned against the store's last sequence number, read at this moment.
        figures.historyForwardBacklog = forwarder_->backlogRows(history_.lastSeq());
    }
    return figures;
}

}  // namespace standin
