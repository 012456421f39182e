// Where the host's BACnet/IP datagrams go out and come in: one socket's
// worth of traffic, whatever carries it (UDP, or memory in tests).
#pragma once

#include <functional>

#include "standin/bacnet/bytes.h"
#include "standin/bacnet/ipv4_endpoint.h"

namespace standin {

class DatagramTransport {
public:
    // Called for each datagram received, with its sender. The bytes are
    // valid only during the call.
    using Receiver = std::function<void(const Ipv4Endpoint& from, bacnet::ConstBytes datagram)>;

    virtual ~DatagramTransport() = default;

    // Starts handing received datagrams to `receiver`; call once, before
    // the first send.
    virtual void start(Receiver receiver) = 0;

    // Stops handing datagrams over; once it returns, the receiver is not
    // called again. Sending still works.
    virtual void stop() = 0;

    // Sends one datagram; false when it could not go out. Safe from any
    // thread, the receiver's included.
    virtual bool send(const Ipv4Endpoint& to, bacnet::ConstBytes datagram) = 0;

    // The address and port this transport receives on.
    virtual Ipv4Endpoint localEndpoint() const = 0;
};

}  // namespace standin
