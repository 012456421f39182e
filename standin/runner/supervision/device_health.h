// Each device's health as the runner sees it: online, failing, offline or
// never polled, its last round, why its last abandoned pass failed, and how
// many rounds and failed passes it has had, and how many of its last 100
// passes completed. The runner's `offline`,
// `failing` and `online again` lines come from here, and the live view
// copies snapshots out.
//
// A device is offline when its equipment did not answer (a time-out after
// the last try, a send the kernel refused), failing when it answered with
// nothing the device can use (an Error, Reject or Abort, a wrong value
// type, an undecodable value). The line is told for the first abandoned
// pass after a completed round (or the first ever), and again whenever the
// device goes from failing to offline or back; passes that fail the same
// way after it are only counted.
//
// A pass is abandoned at its first failed request (the plug-in's rule), so
// one failed request is one failed pass. A cancelled wait is the host's own
// doing while it stops a device, not a fault of the equipment: it counts as
// nothing.
//
// Thread safety: one mutex guards every device's entry. The devices'
// threads report at most twice a pass each (a failure, a round), so even
// thousands of devices take it a few thousand times a second; readers copy
// a snapshot under it and format nothing there. No device lock is held or
// taken here: the reports come from the host's observer after the device's
// own call has returned, and snapshot() never reaches into a device.
#pragma once

#include <bitset>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "standin/bacnet/client/read_failure.h"
#include "standin/live/device_labels.h"

namespace standin {

enum class DeviceState { NeverPolled, Online, Failing, Offline };

// "never polled", "online", "failing", "offline".
const char* nameOf(DeviceState state);

struct DeviceHealthSnapshot {
    std::uint32_t dataId = 0;
    // The device's peerAddress_; empty for a device that polls nothing.
    std::string address;
    DeviceState state = DeviceState::NeverPolled;
    // When its last round completed, by the host's clock.
    std::optional<std::chrono::system_clock::time_point> lastRound;
    // The failed request of its last abandoned pass, kept after the device
    // came back online so that a page can still say what went wrong.
    std::optional<FailedRead> lastFailure;
    std::uint64_t roundsCompleted = 0;
    std::uint64_t failedPasses = 0;
    // Failed passes by the kind of their cause; kinds never seen are absent.
    std::map<ReadFailureKind, std::uint64_t> failedPassesByCause;
    // Of its last passes (at most kRecentPasses, fewer early on), how many
    // there were and how many of them completed.
    std::uint32_t recentPasses = 0;
    std::uint32_t recentPassesCompleted = 0;
    // What the configuration calls it and its points; null for nothing.
    std::shared_ptr<const DeviceLabels> labels;
};

// The window of a device's pass outcomes: 100 passes, some 8 minutes at a
// 5 s cycle, so that a page shows how a device has been doing lately and
// not since the host started.
constexpr std::uint32_t kRecentPasses = 100;

// The outcomes of the last kRecentPasses passes, oldest overwritten first.
class PassOutcomes {
public:
    void add(bool completed);
    std::uint32_t count() const { return count_; }
    std::uint32_t completed() const { return completed_; }

private:
    std::bitset<kRecentPasses> completedAt_;
    std::uint32_t next_ = 0;       // where the next outcome goes
    std::uint32_t count_ = 0;      // outcomes held
    std::uint32_t completed_ = 0;  // of them, completed passes
};

class DeviceHealth {
public:
    // With `verbose`, every failed pass has its own line too.
    explicit DeviceHealth(bool verbose = false) : verbose_(verbose) {}

    // A device from now on "never polled", until its first pass ends.
    void track(std::uint32_t dataId, const std::string& address,
               std::shared_ptr<const DeviceLabels> labels = nullptr);
    // A device that turned out not to run after all: no longer shown.
    void forget(std::uint32_t dataId);

    // A pass of the device was abandoned on `failed`. The lines to write on
    // standard error for it (without the program's name): the `offline` or
    // `failing` line when the device was not in that state yet, then, when
    // verbose, the `pass failed` line. Nothing for a device that is not
    // tracked.
    std::vector<std::string> passFailed(std::uint32_t dataId, const FailedRead& failed);

    // A round of the device completed at `at`. The `online again` line when
    // passes had failed since its last round.
    std::optional<std::string> roundCompleted(std::uint32_t dataId, std::chrono::system_clock::time_point at);

    // Every tracked device, by data id.
    std::vector<DeviceHealthSnapshot> snapshot() const;
    std::optional<DeviceHealthSnapshot> snapshot(std::uint32_t dataId) const;

private:
    struct Entry {
        DeviceHealthSnapshot shown;
        // Failed passes since its last completed round.
        std::uint64_t failedInARow = 0;
        PassOutcomes recent;
    };

    static std::string deviceName(const DeviceHealthSnapshot& device);
    static DeviceHealthSnapshot shownOf(const Entry& entry);

    const bool verbose_;
    mutable std::mutex mutex_;
    std::map<std::uint32_t, Entry> devices_;  // guarded by mutex_
};

}  // namespace standin
