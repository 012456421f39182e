// The host's one BACnet/IP socket: UDP, opened and bound through
// Boost.Asio, read by whichever thread waits for an answer. Sending
// happens on the caller's thread.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include "standin/bacnet/datagram_transport.h"

namespace standin {

class UdpTransport : public DatagramTransport {
public:
    // Binds the socket, port 0 picking a free one; throws std::runtime_error
    // naming the address when the bind fails.
    explicit UdpTransport(const Ipv4Endpoint& bind);
    ~UdpTransport() override;

    UdpTransport(const UdpTransport&) = delete;
    UdpTransport& operator=(const UdpTransport&) = delete;

    std::optional<ReceivedDatagram> receive(bacnet::MutableBytes buffer,
                                            std::chrono::steady_clock::time_point deadline) override;
    void interrupt() override;
    bool send(const Ipv4Endpoint& to, bacnet::ConstBytes datagram) override;
    Ipv4Endpoint localEndpoint() const override { return local_; }

private:
    // Waits until the socket is readable (true), or the deadline passes or
    // interrupt() is called (false).
    bool awaitReadable(std::chrono::steady_clock::time_point deadline);

    boost::asio::io_context io_;
    boost::asio::ip::udp::socket socket_;
    Ipv4Endpoint local_;
    // An eventfd that interrupt() makes readable, polled with the socket.
    int interruptFd_ = -1;
};

}  // namespace standin
