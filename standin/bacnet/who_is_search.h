// Finding equipment with Who-Is: the request sent to a broadcast or a
// unicast address, and the I-Am answers taken as they come.
//
// A search runs on a transport of its own, never the host client's: the
// client drops every datagram that answers none of its requests, and a
// search must not wait behind the devices' polling. The answers therefore
// come to the search's own port. Equipment that answers Who-Is only with a
// broadcast I-Am to port 47808 reaches a search whose transport is bound
// to port 47808, and no other.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "standin/bacnet/datagram_transport.h"
#include "standin/bacnet/i_am.h"
#include "standin/bacnet/ipv4_endpoint.h"
#include "standin/bacnet/npdu.h"
#include "standin/bacnet/who_is.h"

namespace standin {

struct FoundDevice {
    // Where its I-Am came from: where it is polled.
    Ipv4Endpoint address;
    bacnet::IAmRequest iAm;
};

// An I-Am of a device on another BACnet network, forwarded by a router.
struct RoutedIAm {
    Ipv4Endpoint router;
    bacnet::RemoteStation station;
    bacnet::IAmRequest iAm;
};

class WhoIsSearch {
public:
    // Takes every datagram `transport` receives, from now on.
    explicit WhoIsSearch(std::unique_ptr<DatagramTransport> transport);

    // Who-Is to `to`, with the BVLC's broadcast function when `to` is a
    // broadcast address of this machine. False when it did not go out.
    bool ask(const Ipv4Endpoint& to, const bacnet::WhoIsRequest& request);

    // The next I-Am of a device on this network that comes in before
    // `deadline`; what else comes in meanwhile is dropped, routed I-Ams
    // kept aside for routedIAms(). Nothing once the deadline has passed.
    std::optional<FoundDevice> nextIAm(std::chrono::steady_clock::time_point deadline);

    // The devices whose I-Am came through a router so far, each once, in
    // order: devices the host cannot poll, for a search to tell about.
    std::vector<RoutedIAm> routedIAms() const;

    // Ends the wait of nextIAm in progress at once with
    // nothing, and every one after it. Safe from any thread.
    void interrupt();

private:
    struct Received {
        Ipv4Endpoint from;
        std::vector<std::uint8_t> bytes;
    };

    // The next datagram received, or nothing at the deadline or after
    // interrupt().
    std::optional<Received> next(std::chrono::steady_clock::time_point deadline);
    void keepRouted(const RoutedIAm& routed);

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    // Guarded by mutex_. Bounded: a flood of datagrams must not grow it
    // without end, and a search needs only the few that answer it.
    std::deque<Received> received_;
    bool interrupted_ = false;
    // Guarded by mutex_: each routed device once, at most 256 of them.
    std::vector<RoutedIAm> routed_;
    // Last, so that it is destroyed first: its receiving thread hands
    // datagrams to the members above until then.
    std::unique_ptr<DatagramTransport> transport_;
};

}  // namespace standin
