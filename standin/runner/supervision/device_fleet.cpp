#include "standin/runner/supervision/device_fleet.h"

#include <chrono>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "standin/host/zevo_controller.h"
#include "standin/host/zevo_host_access.h"
#include "standin/runner/outputs/line_sink.h"

namespace standin {
namespace {

std::string deviceName(std::uint32_t dataId) {
    return "data id " + std::to_string(dataId);
}

// Devices started together stay in step: every cycle their passes would
// reach their equipment, and the answers wake their threads, as one burst. A large
// fleet therefore starts spread over one cycle of the plug-in's polling
// (its 5 s pause); a small one, where no burst matters, starts at once.
constexpr std::size_t kStartAtOnceUpTo = 50;
constexpr std::chrono::microseconds kStartSpread = std::chrono::seconds(5);

// When device `index` of `count` starts, counted from the fleet's start.
std::chrono::microseconds startOffset(std::size_t index, std::size_t count) {
    if (count <= kStartAtOnceUpTo) {
        return std::chrono::microseconds::zero();
    }
    return kStartSpread * static_cast<std::int64_t>(index) / static_cast<std::int64_t>(count);
}

// What an exception that left the plug-in says, whatever its type.
std::string currentErrorText() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "an exception that is not a std::exception";
    }
}

}  // namespace

DeviceFleet::DeviceFleet(ZevoSocketDeviceProvider& provider, std::shared_ptr<ZevoController> controller,
                         RoundTracker& rounds, DeviceHealth& health)
    : provider_(provider), controller_(std::move(controller)), rounds_(rounds), health_(health) {}

DeviceFleet::~DeviceFleet() {
    destroyAll();
}

void DeviceFleet::create(std::vector<DeviceEntry> entries) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (rounds_.stopRequested()) {
            reportProblem(LinePriority::info, "stop asked for: " + std::to_string(index) + " of " +
                                                  std::to_string(entries.size()) + " devices were created");
            return;
        }
        createOne(std::move(entries[index]));
    }
}

void DeviceFleet::add(std::vector<DeviceEntry> entries) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t first = devices_.size();
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (rounds_.stopRequested()) {
            return;
        }
        createOne(std::move(entries[index]));
    }
    applySettingsFrom(first);
}

bool DeviceFleet::createOne(DeviceEntry given) {
    // The device is handed parts of its entry, so the entry stays where
    // it is for as long as the device lives.
    auto owned = std::make_unique<const DeviceEntry>(std::move(given));
    const DeviceEntry& entry = *owned;
    // A data id tried again (a reload's changed entry) is left out only
    // when this try fails.
    leftOut_.erase(entry.dataId);
    try {
        std::unique_ptr<ZevoSocketDevice> device(provider_.create());
        if (!device) {
            reportProblem(LinePriority::error,
                          deviceName(entry.dataId) + ": the provider created no device; left out");
            leftOut_.insert(entry.dataId);
            return false;
        }
        if (!device->Init(controller_, entry.dataId, entry.config)) {
            reportProblem(LinePriority::error, deviceName(entry.dataId) + ": Init failed (address \"" +
                                                   entry.config["address"].asString() + "\"); left out");
            leftOut_.insert(entry.dataId);
            return false;
        }
        rounds_.track(entry.dataId);
        health_.track(entry.dataId, ZevoHostAccess::peerAddress(*device), entry.labels);
        devices_.push_back(RunningDevice{std::move(owned), std::move(device)});
        return true;
    } catch (...) {
        reportProblem(LinePriority::error,
                      deviceName(entry.dataId) + ": Init failed: " + currentErrorText() + "; left out");
        leftOut_.insert(entry.dataId);
        return false;
    }
}

void DeviceFleet::addLate(DeviceEntry entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (createOne(std::move(entry)) && !applySettingsTo(devices_.back())) {
        dropThreadless({devices_.size() - 1});
    }
}

std::size_t DeviceFleet::runningCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return devices_.size();
}

std::size_t DeviceFleet::leftOutCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return leftOut_.size();
}

void DeviceFleet::restoreFrom(HistoryStore& history) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (RunningDevice& running : devices_) {
        const std::uint32_t dataId = running.entry->dataId;
        const std::optional<std::vector<std::uint8_t>> record = history.latest(dataId);
        if (!record) {
            reportProblem(LinePriority::warning, deviceName(dataId) + ": no saved record to restore");
            continue;
        }
        try {
            if (!running.device->LoadFromCache(record->data(), static_cast<int>(record->size()))) {
                reportProblem(LinePriority::warning, deviceName(dataId) +
                                                         ": the device refused its saved record of " +
                                                         std::to_string(record->size()) + " bytes");
            }
        } catch (...) {
            reportProblem(LinePriority::warning,
                          deviceName(dataId) + ": restoring its saved record failed: " + currentErrorText());
        }
    }
}

void DeviceFleet::applySettings() {
    std::lock_guard<std::mutex> lock(mutex_);
    applySettingsFrom(0);
}

void DeviceFleet::applySettingsFrom(std::size_t first) {
    const auto start = RoundTracker::Clock::now();
    const std::size_t count = devices_.size() - first;
    std::vector<std::size_t> threadless;
    for (std::size_t index = 0; index < count; ++index) {
        if (rounds_.stopRequestedBy(start + startOffset(index, count))) {
            reportProblem(LinePriority::info, "stop asked for: " + std::to_string(index) + " of " +
                                                  std::to_string(count) + " devices were started");
            break;
        }
        if (!applySettingsTo(devices_[first + index])) {
            threadless.push_back(first + index);
        }
    }
    if (!threadless.empty()) {
        reportProblem(LinePriority::error,
                      std::to_string(threadless.size()) + " of " + std::to_string(count) +
                          " devices were not created: the system could not start their threads");
    }
    dropThreadless(threadless);
}

bool DeviceFleet::applySettingsTo(const RunningDevice& running) {
    const std::string name = deviceName(running.entry->dataId);
    try {
        if (!running.device->InitSetting(running.entry->settings)) {
            reportProblem(LinePriority::warning, name + ": InitSetting returned false");
        }
    } catch (const std::system_error& error) {
        // The device starts its thread before it reads a setting, and its
        // settings reader raises only its parsers' errors: a system_error
        // is the thread that could not start. Such a device never polls.
        reportProblem(LinePriority::error,
                      name + ": not created: cannot start its thread: " + error.code().message());
        return false;
    } catch (...) {
        reportProblem(LinePriority::warning,
                      name + ": InitSetting failed: " + currentErrorText() +
                          "; the device runs on with the settings read before the error");
    }
    return true;
}

void DeviceFleet::dropThreadless(const std::vector<std::size_t>& ascendingIndices) {
    for (auto index = ascendingIndices.rbegin(); index != ascendingIndices.rend(); ++index) {
        const std::uint32_t dataId = devices_[*index].entry->dataId;
        rounds_.forget(dataId);
        health_.forget(dataId);
        devices_.erase(devices_.begin() + static_cast<std::ptrdiff_t>(*index));
        leftOut_.insert(dataId);
    }
}

void DeviceFleet::destroy(const std::set<std::uint32_t>& dataIds) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<RunningDevice> leaving;
    std::vector<RunningDevice> staying;
    for (RunningDevice& running : devices_) {
        (dataIds.count(running.entry->dataId) != 0 ? leaving : staying).push_back(std::move(running));
    }
    devices_ = std::move(staying);
    for (const RunningDevice& running : leaving) {
        rounds_.forget(running.entry->dataId);
        health_.forget(running.entry->dataId);
    }
    for (const std::uint32_t dataId : dataIds) {
        leftOut_.erase(dataId);
    }
    destroyTogether(std::move(leaving));
}

void DeviceFleet::destroyAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    destroyTogether(std::move(devices_));
    devices_.clear();
}

void DeviceFleet::destroyTogether(std::vector<RunningDevice> devices) {
    // A device's thread may wait for an answer (up to its APDU time-out)
    // and its destructor joins that thread: ending the waits first lets
    // every destructor return at once.
    for (RunningDevice& running : devices) {
        ZevoHostAccess::cancelBacnet(*running.device);
    }
    std::vector<std::thread> destroyers;
    for (RunningDevice& running : devices) {
        try {
            destroyers.emplace_back([device = std::move(running.device)]() mutable { device.reset(); });
        } catch (const std::system_error&) {
            // No thread to spare: the device went down with the thread that
            // could not start, on this thread.
        }
    }
    for (std::thread& destroyer : destroyers) {
        destroyer.join();
    }
}

}  // namespace standin
