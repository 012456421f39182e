// Each device's health as the runner sees it: online, failing, offline or
// never polled, its last round, why its last abandoned pass failed, and how
// many rounds and failed passes it has had. The runner's `offline`,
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

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "standin/bacnet/client/read_failure.h"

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
};

class DeviceHealth {
public:
    // With `verbose`, every failed pass has its own line too.
    explicit DeviceHealth(bool verbose = false) : verbose_(verbose) {}

    // A device from now on "never polled", until its first pass ends.
    void track(std::uint32_t dataId, const std::string& address);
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
    };

    static std::string deviceName(const DeviceHealthSnapshot& device);

    const bool verbose_;
    mutable std::mutex mutex_;
    std::map<std::uint32_t, Entry> devices_;  // guarded by mutex_
};

}  // namespace standin
