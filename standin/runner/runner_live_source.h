// The live view's source in a running host: the devices' health, what the
// runner's book holds of them, the history file read back, and the
// forwarder's count of rows sent on and of rows still to send.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "standin/history/history_forwarder.h"
#include "standin/history/history_store.h"
#include "standin/live/live_source.h"
#include "standin/runner/live_book.h"
#include "standin/runner/supervision/device_health.h"

namespace standin {

class RunnerLiveSource : public LiveSource {
public:
    // `eventsKept`: the host writes its events (--events), and the pages
    // show them; `forwarder`: the host's, when it forwards its history;
    // else null.
    RunnerLiveSource(const DeviceHealth& health, const LiveBook& book, const HistoryStore& history,
                     bool eventsKept, const HistoryForwarder* forwarder = nullptr);

    std::vector<DeviceStatus> devices() const override;
    std::vector<DeviceStatus> deviceCounts() const override;
    std::optional<DeviceDetail> device(std::uint32_t dataId) const override;
    std::vector<HistoryRow> history(std::uint32_t dataId, std::optional<UnixSeconds> since,
                                    std::optional<UnixSeconds> until, std::size_t limit) const override;
    HostFigures figures() const override;

private:
    const DeviceHealth& health_;
    const LiveBook& book_;
    const HistoryStore& history_;
    const bool eventsKept_;
    const HistoryForwarder* const forwarder_;
};

// A device's health as the live view shows it: its last round in the
// host's local time, its last failure as the runner's lines say it; with
// `withTexts` false, only its data id, state and counts.
DeviceStatus liveStatusOf(const DeviceHealthSnapshot& health, bool withTexts = true);

}  // namespace standin
