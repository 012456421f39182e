// The host's devices: created through the plug-in's provider, initialised
// as a host initialises them, and destroyed together at the end; a reload
// of the configuration adds and destroys some while the others run on.
//
// A device whose creation or Init fails is reported on standard error with
// its data id and left out; the others run on. So is a device whose thread
// the system cannot start (InitSetting throws std::system_error): it would
// never poll. A device whose InitSetting throws anything else is reported
// too but kept: its sampling thread already polls, with the settings read
// before the error, as it would in a real host.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "host/Provider.h"
#include "host/ZevoSocketDevice.h"
#include "standin/history/history_store.h"
#include "standin/runner/config/host_config.h"
#include "standin/runner/supervision/device_health.h"
#include "standin/runner/supervision/round_tracker.h"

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
    void create(std::vector<DeviceEntry> entries);

    // Hands each device the newest record the history holds for it.
    void restoreFrom(HistoryStore& history);

    // Gives each device its settings, which starts its polling. More than
    // 50 devices start spread evenly over 5 s, so this call takes that long.
    // Both this and create() end early, leaving the rest unstarted, once a
    // stop is asked for.
    void applySettings();

    // The devices a reload adds: created, initialised and given their
    // settings, spread as at the start when there are many of them. Ends
    // early, as create() and applySettings() do, once a stop is asked for.
    void add(std::vector<DeviceEntry> entries);

    // Destroys the devices of these data ids, as destroyAll does them all,
    // and forgets them for rounds and health; a data id left out before is
    // no longer counted as left out. Data ids the fleet does not hold are
    // passed over.
    void destroy(const std::set<std::uint32_t>& dataIds);

    // A device found after the others started (a device by instance):
    // created, initialised and given its settings at once. It may run on
    // another thread than the other calls, never together with
    // destroyAll.
    void addLate(DeviceEntry entry);

    std::size_t runningCount() const;
    std::size_t leftOutCount() const;

    // Destroys every device at once: first every device's BACnet wait is
    // ended, then each destructor ends its device's thread.
    void destroyAll();

private:
    struct RunningDevice {
        // Before the device, so that it outlives it: the device was handed
        // its parts in Init.
        std::unique_ptr<const DeviceEntry> entry;
        std::unique_ptr<ZevoSocketDevice> device;
    };

    ZevoSocketDeviceProvider& provider_;
    std::shared_ptr<ZevoController> controller_;
    RoundTracker& rounds_;
    DeviceHealth& health_;
    // Creates and initialises one device; false when it is left out.
    bool createOne(DeviceEntry entry);
    // Gives their settings to the devices from position `first` of
    // devices_ on, spread over one cycle when they are many.
    void applySettingsFrom(std::size_t first);
    // False when the device's thread could not start.
    bool applySettingsTo(const RunningDevice& running);
    // Ends every device's BACnet wait, then destroys them all at once.
    static void destroyTogether(std::vector<RunningDevice> devices);
    // Destroys the devices at these positions of devices_, which have no
    // thread, and counts them left out.
    void dropThreadless(const std::vector<std::size_t>& ascendingIndices);

    // Guards devices_ and leftOut_ against addLate on the resolver's
    // thread. It is held across the plug-in's calls, so that a
    // late device's creation never overlaps the fleet's start or end; the
    // plug-in never calls back into the fleet.
    mutable std::mutex mutex_;
    std::vector<RunningDevice> devices_;
    // The data ids of the devices left out.
    std::set<std::uint32_t> leftOut_;
};

}  // namespace standin
