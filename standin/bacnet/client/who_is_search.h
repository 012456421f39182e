// Finding equipment with Who-Is: the request sent to a broadcast or a
// unicast address, and the I-Am answers taken as they come.
//
// A search runs on a transport of its own, or on the port of a host's
// client that hands it what no session takes (the client's `unclaimed`
// handler): the I-Am answers come to the port the Who-Is left from.
// Equipment that answers Who-Is only with a broadcast I-Am to port 47808
// reaches a search whose port is 47808, and no other.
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

#include "standin/bacnet/client/datagram_transport.h"
#include "standin/bacnet/client/ipv4_endpoint.h"
#include "standin/bacnet/codec/i_am.h"
#include "standin/bacnet/codec/npdu.h"
#include "standin/bacnet/codec/who_is.h"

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

    // Sends through `port` and reads nothing of it: whoever reads the port
    // hands its datagrams to handler() (a host's client, as its
    // `unclaimed`), which may go on being called after the search is gone.
    struct SharedPort {};
    WhoIsSearch(std::shared_ptr<DatagramTransport> port, SharedPort);

    // What takes the datagrams of the port for the search; it does not
    // block, and it holds what it needs of the search alive itself.
    DatagramHandler handler() const;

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

    // What the port's reading thread hands over, shared with handler()
    // so that a late datagram never meets a search that is gone.
    struct Inbox {
        std::mutex mutex;
        std::condition_variable arrived;
        // Guarded by mutex. Bounded: a flood of datagrams must not grow it
        // without end, and a search needs only the few that answer it.
        std::deque<Received> received;
        bool interrupted = false;
    };
    const std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
    // Guarded by inbox_'s mutex: each routed device once, at most 256.
    std::vector<RoutedIAm> routed_;
    // Last, so that a transport of the search's own is destroyed first:
    // its receiving thread hands datagrams to the inbox until then.
    std::shared_ptr<DatagramTransport> transport_;
};

}  // namespace standin
