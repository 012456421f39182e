/*
 * Applies a configuration read again to the running fleet. The new file is loaded and checked in
 * full, compared with the one in force, and only the devices that differ are destroyed or created.
 * What is then in force is kept as the base for the next comparison.
 */
#include "standin/runner/supervision/host_reload.h"

#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "standin/runner/config/config_change.h"
#include "standin/runner/config/config_error.h"
#include "standin/runner/config/config_options.h"
#include "standin/runner/outputs/line_sink.h"
#include "standin/runner/supervision/descriptor_limit.h"
#include "standin/runner/supervision/rounds_warning.h"

namespace standin {
namespace {

void tell(const std::string& what, std::uint32_t dataId) {
    reportProblem(LinePriority::info, "reload: " + what + " data id " + std::to_string(dataId));
}

}  // namespace

HostReload::HostReload(const RunnerOptions& commandLine, const RunnerOptions& options, HostConfig running,
                       DeviceFleet& fleet)
    : commandLine_(commandLine), options_(options), running_(std::move(running)), fleet_(fleet) {}

void HostReload::reload() {
    std::optional<HostConfig> loaded;
    std::vector<std::string> optionsKept;
    // Nothing of the fleet or running_ is touched until both calls have succeeded, so a
    // ConfigError from either leaves everything as it was.
    try {
        loaded = loadHostConfig(options_.configPath);
        // The keys' options are checked as at the start; an option given on
        // the command line hides its key's change, as it did its value.
        optionsKept =
            optionsKeptAsRunning(options_, withConfigKeys(commandLine_, *loaded, options_.configPath));
    } catch (const ConfigError& error) {
        // A warning, not an error: the host runs on with the config it has.
        reportProblem(LinePriority::warning, error.what());
        reportProblem(LinePriority::warning,
                      "reload: " + options_.configPath + " not taken; the devices run on as they were");
        return;
    }
    ConfigChange change = compareConfigs(running_, std::move(*loaded));
    for (const std::string& line : optionsKept) {
        reportProblem(LinePriority::warning, "reload: " + line);
    }
    for (const std::string& line : change.keptAsRunning) {
        reportProblem(LinePriority::warning, "reload: " + line);
    }
    if (!change.changesDevices()) {
        reportProblem(LinePriority::info, "reload: unchanged");
        // Stored even when no device changes, so that the next reload compares against the newest
        // configuration.
        running_ = std::move(change.inForce);
        return;
    }
    // Comes before the new devices need their sockets, and counts the whole configuration in
    // force, not just the additions.
    if (const std::optional<std::string> warning = raiseDescriptorLimit(change.inForce.devices.size())) {
        reportProblem(LinePriority::warning, *warning);
    }
    // A changed device is in both lists, since it is replaced rather than altered: removed 3,
    // changed 5 and added 9 give leaving {3, 5} and coming [5, 9].
    std::set<std::uint32_t> leaving = change.removed;
    std::vector<DeviceEntry> coming;
    for (const DeviceEntry& entry : change.changed) {
        leaving.insert(entry.dataId);
        // Copied, because the lines told at the end still read the data ids from change.
        coming.push_back(entry);
    }
    coming.insert(coming.end(), change.added.begin(), change.added.end());
    // Must precede add: destroy picks devices by data id, so in the other order it would also take
    // down the new device of a changed entry.
    fleet_.destroy(leaving);
    warnOfDevicesWithoutRounds(coming, options_);
    fleet_.add(std::move(coming));
    for (const std::uint32_t dataId : change.removed) {
        tell("removed", dataId);
    }
    for (const DeviceEntry& entry : change.changed) {
        tell("restarted", entry.dataId);
    }
    for (const DeviceEntry& entry : change.added) {
        tell("added", entry.dataId);
    }
    running_ = std::move(change.inForce);
}

}  // namespace standin
