// Where the host's BACnet/IP datagrams go out and come in: one port's
// worth of traffic, whatever carries it (UDP, or memory in tests). Nothing
// receives on its own: whoever waits for an answer reads the next datagram
// itself, so that a lone waiter gets it straight from the socket.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "standin/bacnet/bytes.h"
#include "standin/bacnet/ipv4_endpoint.h"

namespace standin {

struct ReceivedDatagram {
    Ipv4Endpoint from;
    // Octets written into the caller's buffer; a longer datagram is cut.
    std::size_t size = 0;
};

// Whether a datagram went out; when it did not, what stopped it, in the
// system's words, for the person who reads why a device failed.
struct SendResult {
    std::string failure;
    explicit operator bool() const { return failure.empty(); }
};

class DatagramTransport {
public:
    virtual ~DatagramTransport() = default;

    // Datagrams come in on one or more lanes, queues that different threads
    // can read at the same time. The answer to the request with invoke ID
    // `invokeId` comes in on lane laneOf(invokeId); datagrams that answer
    // nothing may come in on any lane.
    virtual std::size_t laneCount() const = 0;
    virtual std::size_t laneOf(std::uint8_t invokeId) const = 0;

    // Takes the next datagram received on `lane` into `buffer`, waiting for
    // it until `deadline` at most; a datagram already waiting is taken even
    // when the deadline has passed. Nothing when none came in time or when
    // interrupt() was called. One thread at a time per lane.
    virtual std::optional<ReceivedDatagram> receive(std::size_t lane, bacnet::MutableBytes buffer,
                                                    std::chrono::steady_clock::time_point deadline) = 0;

    // Ends the receive() in progress on `lane` at once with nothing, or the
    // next one when none is in progress. Safe from any thread.
    virtual void interrupt(std::size_t lane) = 0;

    // Sends one datagram. Safe from any thread, while another one receives
    // included.
    virtual SendResult send(const Ipv4Endpoint& to, bacnet::ConstBytes datagram) = 0;

    // The address and port this transport receives on.
    virtual Ipv4Endpoint localEndpoint() const = 0;
};

}  // namespace standin
