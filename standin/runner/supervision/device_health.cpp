/*
 * Turns the passes and rounds reported for each data id into a state, running counts and a window
 * of recent outcomes. passFailed and roundCompleted change an entry under the mutex and return the
 * lines to write instead of writing them, so output happens outside the lock. Reports for a data
 * id that was not tracked, or was forgotten, change nothing. Readers get copies, with the window's
 * totals filled in as the copy is made.
 */
#include "standin/runner/supervision/device_health.h"

namespace standin {

const char* nameOf(DeviceState state) {
    switch (state) {
        case DeviceState::NeverPolled:
            return "never polled";
        case DeviceState::Online:
            return "online";
        case DeviceState::Failing:
            return "failing";
        case DeviceState::Offline:
            return "offline";
    }
    return "unknown";
}

void PassOutcomes::add(bool completed) {
    // Once the window is full, next_ points at the oldest outcome, which must leave the total
    // before it is overwritten. With 97 of 100 completed, a completed oldest and a failed newcomer
    // give 97 - 1 + 0 = 96.
    if (count_ == kRecentPasses) {
        completed_ -= completedAt_[next_] ? 1 : 0;
    } else {
        ++count_;
    }
    completedAt_[next_] = completed;
    completed_ += completed ? 1 : 0;
    next_ = (next_ + 1) % kRecentPasses;
}

void DeviceHealth::track(std::uint32_t dataId, const std::string& address,
                         std::shared_ptr<const DeviceLabels> labels) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A data id already tracked keeps its state and counts and only gets the new address and
    // labels; a fresh start needs forget first.
    Entry& entry = devices_[dataId];
    entry.shown.dataId = dataId;
    entry.shown.address = address;
    entry.shown.labels = std::move(labels);
}

void DeviceHealth::forget(std::uint32_t dataId) {
    std::lock_guard<std::mutex> lock(mutex_);
    devices_.erase(dataId);
}

std::vector<std::string> DeviceHealth::passFailed(std::uint32_t dataId, const FailedRead& failed) {
    std::vector<std::string> lines;
    if (kindOf(failed.cause) == ReadFailureKind::Cancelled) {
        return lines;
    }
    const std::string cause = describe(failed);
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = devices_.find(dataId);
    if (found == devices_.end()) {
        return lines;
    }
    Entry& entry = found->second;
    DeviceHealthSnapshot& device = entry.shown;
    // The streak is reset at its first failure, not when a round completes, because roundCompleted
    // still needs the number for its line. A time-out, another time-out, an Error and then a round
    // give "offline", nothing, "failing" and "online again after 3 failed passes".
    const bool failedBefore = device.state == DeviceState::Failing || device.state == DeviceState::Offline;
    if (!failedBefore) {
        entry.failedInARow = 0;
    }
    const DeviceState now = isAnswered(kindOf(failed.cause)) ? DeviceState::Failing : DeviceState::Offline;
    // Must run before the state is overwritten: the comparison is what keeps repeated failures of
    // the same sort from being told again.
    if (device.state != now) {
        device.state = now;
        lines.push_back(deviceName(device) + ": " + nameOf(now) + ": " + cause);
    }
    ++entry.failedInARow;
    ++device.failedPasses;
    ++device.failedPassesByCause[kindOf(failed.cause)];
    device.lastFailure = failed;
    entry.recent.add(false);
    if (verbose_) {
        lines.push_back(deviceName(device) + ": pass failed: " + cause);
    }
    return lines;
}

std::optional<std::string> DeviceHealth::roundCompleted(std::uint32_t dataId,
                                                        std::chrono::system_clock::time_point at) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = devices_.find(dataId);
    if (found == devices_.end()) {
        return std::nullopt;
    }
    Entry& entry = found->second;
    DeviceHealthSnapshot& device = entry.shown;
    // Covers failing as well as offline. A first round after "never polled" is no recovery, so it
    // yields no line.
    const bool wasOffline = device.state == DeviceState::Failing || device.state == DeviceState::Offline;
    device.state = DeviceState::Online;
    device.lastRound = at;
    ++device.roundsCompleted;
    entry.recent.add(true);
    if (!wasOffline) {
        return std::nullopt;
    }
    return deviceName(device) + ": online again after " + std::to_string(entry.failedInARow) +
           " failed passes";
}

std::vector<DeviceHealthSnapshot> DeviceHealth::snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<DeviceHealthSnapshot> devices;
    devices.reserve(devices_.size());
    for (const auto& device : devices_) {
        devices.push_back(shownOf(device.second));
    }
    return devices;
}

std::optional<DeviceHealthSnapshot> DeviceHealth::snapshot(std::uint32_t dataId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = devices_.find(dataId);
    if (found == devices_.end()) {
        return std::nullopt;
    }
    return shownOf(found->second);
}

DeviceHealthSnapshot DeviceHealth::shownOf(const Entry& entry) {
    // The window's two numbers are set only in this copy; in the stored entry they stay 0, so a
    // snapshot has to be made through here.
    DeviceHealthSnapshot shown = entry.shown;
    shown.recentPasses = entry.recent.count();
    shown.recentPassesCompleted = entry.recent.completed();
    return shown;
}

std::string DeviceHealth::deviceName(const DeviceHealthSnapshot& device) {
    return "data id " + std::to_string(device.dataId) + " (" + device.address + ")";
}

}  // namespace standin
