/*
 * Turns entries that name a device instance into entries with an address, by sending Who-Is and
 * matching the I-Ams to the instances still wanted. An entry starts in pending_, and its first
 * answer moves it out to the caller's callback, while found_ keeps the address and data ids for
 * later comparison. resolveAtStart does this on the calling thread; keepAsking then repeats it on
 * a thread of its own. The two maps have no lock, so the first must have returned before the
 * second is called. stopping_ is never cleared: a stopped resolver cannot ask again.
 */
#include "standin/runner/supervision/instance_resolver.h"

#include <stdexcept>
#include <utility>

#include "standin/bacnet/client/local_interfaces.h"
#include "standin/bacnet/codec/bvlc.h"
#include "standin/runner/outputs/line_sink.h"

namespace standin {
namespace {

Ipv4Endpoint whoIsTarget(const HostConfig& config) {
    if (config.whoIs) {
        return *config.whoIs;
    }
    try {
        return Ipv4Endpoint{whoIsBroadcast(config.bind.address, std::nullopt), bacnet::kBacnetIpDefaultPort};
    } catch (const std::runtime_error& error) {
        // The error is thrown again with the bind address and the setting that helps, as the
        // reason alone would not tell the user what to change.
        throw std::runtime_error("devices by instance: no network to ask from the host's bind address " +
                                 toString(config.bind) + ": " + error.what() +
                                 "; give \"whoIs\" in the configuration");
    }
}

}  // namespace

// target_ is worked out before search_ opens its socket, so a host with nowhere to ask fails
// without one. Each entry must have a deviceInstance, since it is dereferenced unchecked. Entries
// that share an instance are kept together and need one Who-Is between them.
InstanceResolver::InstanceResolver(const HostConfig& config, std::vector<DeviceEntry> pending)
    : target_(whoIsTarget(config)),
      timeout_(config.discoveryTimeout),
      search_(std::make_unique<UdpTransport>(Ipv4Endpoint{config.bind.address, 0})) {
    for (DeviceEntry& entry : pending) {
        pending_[*entry.deviceInstance].push_back(std::move(entry));
    }
}

InstanceResolver::~InstanceResolver() {
    stop();
}

std::vector<DeviceEntry> InstanceResolver::resolveAtStart() {
    std::vector<DeviceEntry> found;
    askForEveryPending();
    // Returns early once nothing is pending, so the full time-out passes only when an instance
    // stays unanswered.
    takeAnswers(std::chrono::steady_clock::now() + timeout_, true,
                [&found](DeviceEntry entry) { found.push_back(std::move(entry)); });
    // A stop cut the wait short, so the entries left are not reported as not found.
    if (stopping_) {
        return found;
    }
    for (const auto& [instance, entries] : pending_) {
        for (const DeviceEntry& entry : entries) {
            reportProblem(LinePriority::warning, "data id " + std::to_string(entry.dataId) +
                                                     ": device instance " + std::to_string(instance) +
                                                     " not found; asking again every 30 s");
        }
    }
    // Why some may never be found: their I-Am came through a router.
    for (const RoutedIAm& routed : search_.routedIAms()) {
        // Only instances still pending are told: one that also answered directly has already left
        // the map.
        const auto waiting = pending_.find(routed.iAm.device.instance);
        if (waiting == pending_.end()) {
            continue;
        }
        for (const DeviceEntry& entry : waiting->second) {
            reportProblem(
                LinePriority::warning,
                "data id " + std::to_string(entry.dataId) + ": device instance " +
                    std::to_string(waiting->first) + " answered through the router at " +
                    toString(routed.router) + " from network " + std::to_string(routed.station.network) +
                    ", which the host cannot poll through: it polls only devices on its own network");
        }
    }
    return found;
}

// Call it at most once, as assigning to a std::thread that is still joinable terminates the
// program.
void InstanceResolver::keepAsking(std::function<void(DeviceEntry)> found) {
    asker_ = std::thread([this, found = std::move(found)] {
        while (!stopping_) {
            // Listening comes before asking because resolveAtStart has just sent its Who-Is.
            // Passing false keeps the loop listening when nothing is pending, which is how a
            // second device is noticed.
            takeAnswers(std::chrono::steady_clock::now() + kAskAgainEvery, false, found);
            if (stopping_) {
                return;
            }
            askForEveryPending();
        }
    });
}

// Does nothing more when no thread was started or it was joined before, so the destructor may
// follow an explicit stop. The `found` callback must not call it: a thread cannot join itself.
void InstanceResolver::stop() {
    interrupt();
    if (asker_.joinable()) {
        asker_.join();
    }
}

void InstanceResolver::interrupt() {
    // The flag is set before the search is woken, so the woken loop sees it and does not wait
    // again.
    stopping_ = true;
    search_.interrupt();
}

void InstanceResolver::askForEveryPending() {
    for (const auto& [instance, entries] : pending_) {
        const bacnet::WhoIsRequest request{bacnet::DeviceInstanceRange{instance, instance}};
        if (!search_.ask(target_, request)) {
            reportProblem(LinePriority::warning, "Who-Is for device instance " + std::to_string(instance) +
                                                     " could not be sent to " + toString(target_));
        }
    }
}

void InstanceResolver::takeAnswers(std::chrono::steady_clock::time_point deadline, bool untilAllFound,
                                   const std::function<void(DeviceEntry)>& found) {
    while (!(untilAllFound && pending_.empty()) && !stopping_) {
        const auto answer = search_.nextIAm(deadline);
        if (!answer) {
            return;
        }
        const std::uint32_t instance = answer->iAm.device.instance;
        const auto waiting = pending_.find(instance);
        if (waiting == pending_.end()) {
            noteLaterAnswer(instance, answer->address);
            continue;
        }
        // The entries leave pending_ before they are handed over, so a repeated I-Am goes to
        // noteLaterAnswer and creates no device twice.
        std::vector<DeviceEntry> entries = std::move(waiting->second);
        pending_.erase(waiting);
        FoundInstance& first = found_[instance];
        first.address = answer->address;
        for (DeviceEntry& entry : entries) {
            first.dataIds.push_back(entry.dataId);
            entry.config["address"] = toString(answer->address);
            found(std::move(entry));
        }
    }
}

void InstanceResolver::noteLaterAnswer(std::uint32_t instance, const Ipv4Endpoint& from) {
    const auto first = found_.find(instance);
    // Passes over an instance that was never asked for, one already told of, and a device that
    // repeats its own I-Am.
    if (first == found_.end() || first->second.toldOfAnother || first->second.address == from) {
        return;
    }
    // Two devices with one instance is a site's fault that no poll shows:
    // each data id polls the first, and the other is never polled.
    first->second.toldOfAnother = true;
    for (const std::uint32_t dataId : first->second.dataIds) {
        reportProblem(LinePriority::warning, "data id " + std::to_string(dataId) + ": device instance " +
                                                 std::to_string(instance) + " answered from " +
                                                 toString(from) + " too; polling " +
                                                 toString(first->second.address) + ", which answered first");
    }
}

}  // namespace standin
