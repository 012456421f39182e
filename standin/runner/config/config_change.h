// What reading the configuration again changes in a running host, worked
// out before anything is done, so that a reload is all planned or nothing.
//
// Devices are told apart by their data id. An entry is unchanged when it
// holds the same keys with the same values as the running one (its
// spacing and the order of its keys aside); any other difference, a name
// as much as an address, makes it a changed entry, whose device is
// destroyed and created again.
//
// What cannot change while the host runs keeps its running value, and is
// told: the host's socket (`bind`) and the search for devices by instance,
// which runs only at the start (`whoIs`, `discoveryTimeoutMs`, and every
// entry that gives `deviceInstance`, before or after); and the run's
// options the file's keys give (`http`, `forward`, `hostName`,
// `pluginOutput`): the live view's socket, the forwarder's server and the
// plug-in's standard output are made once, at the start.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "standin/runner/config/command_line.h"
#include "standin/runner/config/host_config.h"

namespace standin {

struct ConfigChange {
    // The configuration as the host runs it from now on.
    HostConfig inForce;
    // Entries new to the file, in its order.
    std::vector<DeviceEntry> added;
    // The new form of each changed entry, in the file's order.
    std::vector<DeviceEntry> changed;
    // The data ids whose entry is gone.
    std::set<std::uint32_t> removed;
    // One line for each difference that cannot take effect while the host
    // runs, saying what it keeps.
    std::vector<std::string> keptAsRunning;

    bool changesDevices() const { return !added.empty() || !changed.empty() || !removed.empty(); }
};

ConfigChange compareConfigs(const HostConfig& running, HostConfig loaded);

// One line for each of the run's options a configuration's keys give that
// differs between the running options and those the reloaded file gives,
// saying what it keeps. Both with the command line applied over the keys.
std::vector<std::string> optionsKeptAsRunning(const RunnerOptions& running, const RunnerOptions& loaded);

}  // namespace standin
