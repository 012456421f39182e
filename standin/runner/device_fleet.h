// The host's devices: created through the plug-in's provider, initialised
// as a host initialises them, and destroyed together at the end.
//
// A device whose creation or Init fails is reported on standard error with
// its data id and left out; the others run on. A device whose InitSetting
// throws is reported too but kept: its sampling thread already polls, with
// the settings read before the error, as it would in a real host.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/Provider.h"
#include "host/ZevoSocketDevice.h"
#include "standin/history/history_store.h"
#include "standin/runner/device_health.h"
#include "standin/runner/host_config.h"
#include "standin/runner/round_tracker.h"

class ZevoController;

namespace standin {

class DeviceFleet {
public:
    DeviceFleet(ZevoSocketDeviceProvider& provider, std::shared_ptr<ZevoController> controller,
                RoundTracker& rounds, DeviceHealth& health);
    // Destroys every device that is still there.
    ~DeviceFleet();

    DeviceFleet(const DeviceFleet&) = delete;
    DeviceFleet& operator=(const DeviceFleet&) = delete;

    // Creates and initialises one device per entry; the devices that made
    // it are tracked for rounds and health.
    void create(const std::vector<DeviceEntry>& entries);

    // Hands each device the newest record the history holds for it.
    void restoreFrom(HistoryStore& history);

    // Gives each device its settings, which starts its polling. More than
    // 50 devices start spread evenly over 5 s, so this call takes that long.
    void applySettings();

    std::size_t runningCount() const { return devices_.size(); }
    std::size_t leftOutCount() const { return leftOut_; }

    // Destroys every device at once: first every device's BACnet wait is
    // ended, then each destructor ends its device's thread.
    void destroyAll();

private:
    struct RunningDevice {
        std::unique_ptr<ZevoSocketDevice> device;
        const DeviceEntry* entry;
    };

    ZevoSocketDeviceProvider& provider_;
    std::shared_ptr<ZevoController> controller_;
    RoundTracker& rounds_;
    DeviceHealth& health_;
    std::vector<RunningDevice> devices_;
    std::size_t leftOut_ = 0;
};

}  // namespace standin
