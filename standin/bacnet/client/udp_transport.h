// The host's BACnet/IP port over UDP, and the devices' connected sockets.
//
// The port is bound by one unconnected socket, read by one thread at all
// times: I-Am answers and strays come there, and what no handler wants is
// dropped as it is read, so no sender can fill a queue that an answer
// needs. Every device has a socket of its own, connected to its equipment,
// so the kernel hands it that equipment's datagrams only and the device's
// thread sends and blocks on it alone: a request costs a send and a
// receive, and one wake-up of the thread that waits.
//
// The first device of an equipment address and port sends from the host's
// port (its socket shares it, SO_REUSEPORT, and the kernel prefers a
// connected socket to the unconnected one for its peer's datagrams); the
// others send from ports of their own on the host's address.
#pragma once

#include <atomic>
#include <thread>

#include "standin/bacnet/client/datagram_transport.h"

namespace standin {

class UdpTransport : public DatagramTransport {
public:
    // Room for a burst of I-Am answers to a Who-Is of a large network; the
    // kernel caps the size at its rmem_max.
    static constexpr int kDefaultReceiveBufferBytes = 4 * 1024 * 1024;

    // Binds the port, 0 picking a free one; throws std::runtime_error
    // naming the address when the bind fails (the port in use, say).
    explicit UdpTransport(const Ipv4Endpoint& bind, int receiveBufferBytes = kDefaultReceiveBufferBytes);
    ~UdpTransport() override;

    UdpTransport(const UdpTransport&) = delete;
    UdpTransport& operator=(const UdpTransport&) = delete;

    void receive(DatagramHandler handler) override;
    SendResult send(const Ipv4Endpoint& to, bacnet::ConstBytes datagram) override;
    std::unique_ptr<PeerChannel> connect(const Ipv4Endpoint& peer, bool fromOwnPort) override;
    Ipv4Endpoint localEndpoint() const override { return local_; }

private:
    void receiveUntilStopped() const;

    int socket_ = -1;
    Ipv4Endpoint local_;
    // Written before the thread starts, read only by it.
    DatagramHandler handler_;
    // Set by the destructor before it shuts the socket down, read by the
    // receiving thread after every receive, without a lock: atomic.
    std::atomic<bool> stopping_{false};
    std::thread receiver_;
};

}  // namespace standin
