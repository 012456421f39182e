// Devices by instance: a configuration entry that gives `deviceInstance`
// in place of `address` is polled at the address its I-Am comes from.
//
// At the start one Who-Is per instance (low = high = the instance) goes to
// the configuration's `whoIs`, or to the directed broadcast of one network
// on port 47808 (that of the host's bind address, or for 0.0.0.0 of the
// default route's interface: local_interfaces.h), and the I-Ams are
// awaited for
// `discoveryTimeoutMs`. An instance not found by then is reported once,
// "data id N: device instance I not found; asking again every 30 s", and
// asked for again every 30 s on a thread of the resolver's own; its device
// is created as soon as its I-Am arrives, while the others run.
//
// The search has a socket of its own, on a free port of the host's bind
// address (who_is_search.h says why, and what that means for equipment
// that answers only by broadcast to port 47808).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "standin/bacnet/client/udp_transport.h"
#include "standin/bacnet/client/who_is_search.h"
#include "standin/runner/config/host_config.h"

namespace standin {

class InstanceResolver {
public:
    static constexpr std::chrono::seconds kAskAgainEvery{30};

    // `pending`: the entries that give a deviceInstance. Throws
    // std::runtime_error when there is nowhere to send the Who-Is (a host
    // bound to loopback without "whoIs") or the socket cannot be bound.
    // An I-Am that came through a router is no answer: the host cannot
    // poll a device behind one (resolveAtStart says so for the instances
    // that answered only that way).
    InstanceResolver(const HostConfig& config, std::vector<DeviceEntry> pending);
    // Stops asking.
    ~InstanceResolver();

    InstanceResolver(const InstanceResolver&) = delete;
    InstanceResolver& operator=(const InstanceResolver&) = delete;

    // The first Who-Is: the entries whose I-Am came within the discovery
    // time-out, each with its "address" filled in. The others are reported.
    std::vector<DeviceEntry> resolveAtStart();

    // Whether an instance is still to be found.
    bool anyPending() const { return !pending_.empty(); }

    // Asks for the instances still to be found every 30 s, on a thread of
    // its own, and hands each entry to `found` (on that thread) once its
    // I-Am arrives, its "address" filled in. Until stop() it goes on
    // listening for I-Ams of the instances found, so that a second device
    // answering for one of them is told (once; the first answer stays).
    void keepAsking(std::function<void(DeviceEntry)> found);

    // Ends the asking thread; no entry is handed over after it returns.
    void stop();

    // Ends a wait for answers (resolveAtStart's among them) and the asking
    // without waiting for the asking thread: safe from any thread, and
    // what a stop of the run does while the first Who-Is waits.
    void interrupt();

private:
    void askForEveryPending();
    // Takes I-Ams until `deadline` or a stop, and, with `untilAllFound`,
    // until none is pending.
    void takeAnswers(std::chrono::steady_clock::time_point deadline, bool untilAllFound,
                     const std::function<void(DeviceEntry)>& found);
    // An I-Am of an instance found before: told once when it comes from
    // another address than the first answer.
    void noteLaterAnswer(std::uint32_t instance, const Ipv4Endpoint& from);

    // An instance's first answer, and the data ids polling it.
    struct FoundInstance {
        Ipv4Endpoint address;
        std::vector<std::uint32_t> dataIds;
        bool toldOfAnother = false;
    };

    Ipv4Endpoint target_;
    std::chrono::milliseconds timeout_;
    WhoIsSearch search_;
    // By instance; only the resolver's own thread touches it once
    // keepAsking has started it.
    std::map<std::uint32_t, std::vector<DeviceEntry>> pending_;
    // By instance; the same thread's as pending_.
    std::map<std::uint32_t, FoundInstance> found_;
    std::atomic<bool> stopping_{false};
    std::thread asker_;
};

}  // namespace standin
