/*
 * Works out what a reloaded configuration changes, without touching a device or a socket.
 * compareConfigs sorts the device entries by data id into added, changed and removed, and builds
 * in `inForce` the configuration that holds afterwards; optionsKeptAsRunning does the comparison
 * for the run's options. Differences that need a restart become lines of text that name the value
 * being kept, and for devices found by instance the running entry goes into `inForce` in place of
 * the loaded one.
 */
#include "standin/runner/config/config_change.h"

#include <map>
#include <optional>
#include <utility>

namespace standin {
namespace {

// What every line of a setting kept at its running value says after its key.
const std::string kKeepsRunningValue = " cannot change while the host runs; it keeps ";

std::string dataIdName(std::uint32_t dataId) {
    return "data id " + std::to_string(dataId);
}

// No address given means that the search goes to the broadcast of the bound network, so the line
// says that instead of showing an empty value.
std::string whoIsText(const std::optional<Ipv4Endpoint>& whoIs) {
    return whoIs ? "\"" + toString(*whoIs) + "\"" : "the broadcast of the bound network";
}

// The host's own settings that differ: each keeps its running value.
std::vector<std::string> fixedSettingsChanged(const HostConfig& running, const HostConfig& loaded) {
    std::vector<std::string> lines;
    if (!(running.bind == loaded.bind)) {
        lines.push_back("bind" + kKeepsRunningValue + "\"" + toString(running.bind) +
                        "\" until the host is restarted");
    }
    if (!(running.whoIs == loaded.whoIs)) {
        lines.push_back("whoIs" + kKeepsRunningValue + whoIsText(running.whoIs) +
                        ": devices by instance are searched for from the start only");
    }
    if (running.discoveryTimeout != loaded.discoveryTimeout) {
        lines.push_back("discoveryTimeoutMs" + kKeepsRunningValue +
                        std::to_string(running.discoveryTimeout.count()) +
                        ": devices by instance are searched for from the start only");
    }
    return lines;
}

// An output not given and an explicit standard output read alike, since both send the lines to the
// same place.
std::string pluginOutputText(const std::optional<PluginOutput>& output) {
    if (!output || output->target == PluginOutput::Target::standardOutput) {
        return "\"-\" (standard output)";
    }
    return output->target == PluginOutput::Target::discarded ? "\"none\"" : "\"" + output->path + "\"";
}

// The labels live beside the entry the device reads, not in it: a name
// or a unit changed is a changed entry too.
bool sameLabels(const DeviceEntry& a, const DeviceEntry& b) {
    // Null means the entry has no labels, so two nulls are equal and a single null is a
    // difference. Otherwise the contents are compared and not the pointers: each load makes new
    // label objects, and comparing pointers would make every labelled device look changed after
    // every reload.
    if (!a.labels || !b.labels) {
        return !a.labels && !b.labels;
    }
    return *a.labels == *b.labels;
}

// Accepts null so that compareConfigs can ask about the old entry even when the data id is new.
bool byInstance(const DeviceEntry* entry) {
    return entry != nullptr && entry->deviceInstance.has_value();
}

}  // namespace

// Expects both sides after withConfigKeys. With the bare keys, a key overruled by the command line
// would be reported as a difference although it has no effect.
std::vector<std::string> optionsKeptAsRunning(const RunnerOptions& running, const RunnerOptions& loaded) {
    std::vector<std::string> lines;
    const std::string untilRestart = " until the host is restarted";
    if (!(running.httpBind == loaded.httpBind)) {
        lines.push_back(
            "http" + kKeepsRunningValue +
            (running.httpBind ? "the live view at " + toString(*running.httpBind) : "no live view") +
            untilRestart);
    }
    // The server is not named: a connection string may say more than a
    // log should.
    if (running.forwardUri != loaded.forwardUri) {
        lines.push_back("forward" + kKeepsRunningValue +
                        (running.forwardUri.empty() ? "not forwarding" : "the server it started with") +
                        untilRestart);
    }
    if (running.hostName != loaded.hostName) {
        lines.push_back(
            "hostName" + kKeepsRunningValue +
            (running.hostName.empty() ? "the machine's host name" : "\"" + running.hostName + "\"") +
            untilRestart);
    }
    // An output not given is compared as a default-constructed PluginOutput, so two absent values
    // make no difference to report.
    const PluginOutput standardOutput;
    if (running.pluginOutput.value_or(standardOutput) != loaded.pluginOutput.value_or(standardOutput)) {
        lines.push_back("pluginOutput" + kKeepsRunningValue + pluginOutputText(running.pluginOutput) +
                        untilRestart);
    }
    return lines;
}

// Takes `loaded` by value because its entries are moved into the result. Example: with 1, 2 and 3
// running by address, a file holding 1 as before, 2 with a new address and a new 4 gives changed
// {2}, added {4}, removed {3}, and devices 1, 2 and 4 in force.
ConfigChange compareConfigs(const HostConfig& running, HostConfig loaded) {
    ConfigChange change;
    change.keptAsRunning = fixedSettingsChanged(running, loaded);
    change.inForce.bind = running.bind;
    change.inForce.whoIs = running.whoIs;
    change.inForce.discoveryTimeout = running.discoveryTimeout;

    // The map points into running.devices, which is const here and outlives the map, so the
    // entries need not be copied.
    std::map<std::uint32_t, const DeviceEntry*> before;
    for (const DeviceEntry& entry : running.devices) {
        before.emplace(entry.dataId, &entry);
    }
    std::set<std::uint32_t> seen;
    for (DeviceEntry& entry : loaded.devices) {
        // Recorded before the entry is sorted into a case, so that an entry kept at its old form
        // still counts as present and is not taken for removed by the second loop.
        seen.insert(entry.dataId);
        const auto found = before.find(entry.dataId);
        const DeviceEntry* old = found == before.end() ? nullptr : found->second;
        if (old != nullptr && old->config == entry.config && sameLabels(*old, entry)) {
            change.inForce.devices.push_back(std::move(entry));
            continue;
        }
        // Either side is enough: going from an address to an instance, or the other way round, is
        // held back just like a change between two instances.
        if (byInstance(old) || byInstance(&entry)) {
            // The search that finds a device by instance runs from the
            // start; an entry of that kind stays as the host started with it.
            change.keptAsRunning.push_back(dataIdName(entry.dataId) +
                                           ": an entry by deviceInstance cannot be added or changed while "
                                           "the host runs; it " +
                                           (old == nullptr ? "is not added" : "runs on as it was") +
                                           " until the host is restarted");
            // The running form goes on in place of the loaded one. A new entry by instance has no
            // running form and is left out of `inForce`.
            if (old != nullptr) {
                change.inForce.devices.push_back(*old);
            }
            continue;
        }
        (old == nullptr ? change.added : change.changed).push_back(entry);
        // The line above copies the entry into its list first; moving it any earlier would leave
        // that copy empty.
        change.inForce.devices.push_back(std::move(entry));
    }
    // Second pass, over the running entries, for those that the loaded file no longer mentions.
    for (const DeviceEntry& entry : running.devices) {
        if (seen.count(entry.dataId) != 0) {
            continue;
        }
        // The device runs on, so it must stay in `inForce`; the next comparison would otherwise
        // not know of it.
        if (entry.deviceInstance) {
            change.keptAsRunning.push_back(dataIdName(entry.dataId) +
                                           ": an entry by deviceInstance cannot be removed while the host "
                                           "runs; it runs on until the host is restarted");
            change.inForce.devices.push_back(entry);
            continue;
        }
        change.removed.insert(entry.dataId);
    }
    return change;
}

}  // namespace standin
