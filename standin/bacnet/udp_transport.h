// The host's one BACnet/IP socket: UDP on Boost.Asio, with one thread that
// receives datagrams and hands them to the receiver. Sending happens on
// the caller's thread.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <thread>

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

    void start(Receiver receiver) override;
    void stop() override;
    bool send(const Ipv4Endpoint& to, bacnet::ConstBytes datagram) override;
    Ipv4Endpoint localEndpoint() const override { return local_; }

private:
    void receiveNext();

    boost::asio::io_context io_;
    boost::asio::ip::udp::socket socket_;
    Ipv4Endpoint local_;
    Receiver receiver_;
    // Only the receive thread touches these two while it runs.
    boost::asio::ip::udp::endpoint sender_;
    // Larger than any BACnet/IP datagram (1476 octets of APDU plus headers);
    // a longer one arrives cut and fails its BVLC length check.
    std::array<std::uint8_t, 2048> buffer_{};
    std::mutex sendMutex_;
    std::thread thread_;
};

}  // namespace standin
