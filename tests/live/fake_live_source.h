// A LiveSource whose answers a test sets: the devices, their details, the
// history rows, and what the history was last asked for.
#pragma once

#include <map>
#include <mutex>

#include "standin/live/live_source.h"

namespace testing_support {

// Answers from public fields that a test fills, so changing a field between two requests changes
// the next answer. Nothing locks them: history() writes lastAsk even though it is const, so set
// and read them while no other thread is calling.
class FakeLiveSource : public standin::LiveSource {
public:
    std::vector<standin::DeviceStatus> statuses;
    std::map<std::uint32_t, standin::DeviceDetail> details;
    std::vector<standin::HistoryRow> rows;
    standin::HostFigures host;

    struct HistoryAsk {
        std::uint32_t dataId = 0;
        std::optional<standin::UnixSeconds> since;
        std::optional<standin::UnixSeconds> until;
        std::size_t limit = 0;
    };
    mutable HistoryAsk lastAsk;

    std::vector<standin::DeviceStatus> devices() const override { return statuses; }
    std::vector<standin::DeviceStatus> deviceCounts() const override { return statuses; }
    std::optional<standin::DeviceDetail> device(std::uint32_t dataId) const override {
        const auto found = details.find(dataId);
        // An id without an entry gives nullopt, which is how a test stands for a device that is
        // not configured.
        return found == details.end() ? std::nullopt : std::optional<standin::DeviceDetail>(found->second);
    }
    std::vector<standin::HistoryRow> history(std::uint32_t dataId, std::optional<standin::UnixSeconds> since,
                                             std::optional<standin::UnixSeconds> until,
                                             std::size_t limit) const override {
        lastAsk = {dataId, since, until, limit};
        // since and until are only recorded, not applied to the rows. The min keeps the end inside
        // the vector: 1 row with a limit of 500 copies 1.
        return std::vector<standin::HistoryRow>(rows.begin(), rows.begin() + std::min(limit, rows.size()));
    }
    standin::HostFigures figures() const override { return host; }
};

}  // namespace testing_support
