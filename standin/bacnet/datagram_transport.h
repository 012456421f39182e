// Where the host's BACnet/IP datagrams go out and come in: one port's
// worth of traffic, whatever carries it (UDP, or memory in tests).
#pragma once

#include <functional>
#include <string>

#include "standin/bacnet/bytes.h"
#include "standin/bacnet/ipv4_endpoint.h"

namespace standin {

// Called for every datagram that comes in, on a receiving thread of the
// transport; several threads may call it at once, but the datagrams of one
// sender come in order on one thread. `datagram` is valid for the call
// only. It must not block: the datagrams behind it wait meanwhile.
using DatagramHandler = std::function<void(const Ipv4Endpoint& from, bacnet::ConstBytes datagram)>;

// Whether a datagram went out; when it did not, what stopped it, in the
// system's words, for the person who reads why a device failed.
struct SendResult {
    std::string failure;
    explicit operator bool() const { return failure.empty(); }
};

class DatagramTransport {
public:
    // Stops receiving: returns once no call of the handler is in progress.
    virtual ~DatagramTransport() = default;

    // Starts the transport's receiving threads, which hand every datagram
    // to `handler` from then on, whether anyone waits for it or not, until
    // the transport is destroyed. Called once; datagrams that come before
    // wait for it in the transport.
    virtual void receive(DatagramHandler handler) = 0;

    // Sends one datagram. Safe from any thread, while others receive
    // included.
    virtual SendResult send(const Ipv4Endpoint& to, bacnet::ConstBytes datagram) = 0;

    // The address and port this transport receives on.
    virtual Ipv4Endpoint localEndpoint() const = 0;
};

}  // namespace standin
