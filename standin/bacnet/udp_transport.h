// The host's one BACnet/IP port over UDP. The port is bound by one socket
// per receiving thread (SO_REUSEPORT), and the kernel spreads the senders
// over them by a hash of their address and port, so the datagrams of one
// peer keep their order on one thread. Each thread reads its socket in
// batches, always: datagrams that answer nothing are taken off the queue
// as they come, and never crowd out an answer behind them. Sending happens
// on the caller's thread, through the first socket.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include "standin/bacnet/datagram_transport.h"

namespace standin {

class UdpTransport : public DatagramTransport {
public:
    // Every device of the host answers through this one port, and devices
    // polled in step send their requests together: a burst of answers must
    // wait in the kernel, not be dropped (each drop costs a device its
    // pass). The kernel caps the size at its rmem_max.
    static constexpr int kDefaultReceiveBufferBytes = 4 * 1024 * 1024;

    // As many receiving threads as half the processors, 1 to 4: a thread
    // takes some 20,000 answers a second, and more threads only take
    // processor time from the devices.
    static std::size_t defaultReceivers();

    // Binds the port, 0 picking a free one; throws std::runtime_error
    // naming the address when the bind fails (the port in use, say). A
    // kernel that refuses to share the port leaves one socket.
    explicit UdpTransport(const Ipv4Endpoint& bind, std::size_t receivers = defaultReceivers(),
                          int receiveBufferBytes = kDefaultReceiveBufferBytes);
    ~UdpTransport() override;

    UdpTransport(const UdpTransport&) = delete;
    UdpTransport& operator=(const UdpTransport&) = delete;

    void receive(DatagramHandler handler) override;
    SendResult send(const Ipv4Endpoint& to, bacnet::ConstBytes datagram) override;
    Ipv4Endpoint localEndpoint() const override { return local_; }

    // How many sockets (and receiving threads) the port has.
    std::size_t receiverCount() const { return sockets_.size(); }

private:
    void bindFurtherSockets(std::size_t receivers, int receiveBufferBytes);
    void receiveUntilStopped(int socket) const;

    std::vector<int> sockets_;
    Ipv4Endpoint local_;
    // Written before the threads start, read only by them.
    DatagramHandler handler_;
    // Set by the destructor before it shuts the sockets down, read by the
    // receiving threads after every receive, without a lock: atomic.
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> receivers_;
};

}  // namespace standin
