// A device's own UDP socket, connected to its equipment (udp_transport.h
// says why). Its thread blocks in one receive per datagram, with the
// socket's receive time-out (SO_RCVTIMEO) as the deadline: set when the
// wait asked for differs from the last one by more than a millisecond, so
// a device with one APDU time-out sets it once. A request then costs two
// system calls, its send and its receive.
//
// cancel() shuts the socket's receiving side down (SHUT_RD), which wakes a
// receive in progress and makes every later one return at once: nothing
// is added to a request that is not cancelled.
//
// Concurrency: `cancelled_` is atomic, set before the shutdown, and read
// after every wake-up; the descriptor is written only by the constructor
// and closed by the destructor, which no cancel() overlaps (the host
// cancels, then destroys). Everything else belongs to the device's thread.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include "standin/bacnet/client/datagram_transport.h"

namespace standin {

class UdpPeerChannel : public PeerChannel {
public:
    // A socket bound to `local` (sharing its port with the host's sockets
    // when `sharedPort`), connected to `peer`. Throws std::runtime_error
    // with the system's reason when it cannot be made.
    static std::unique_ptr<UdpPeerChannel> open(const Ipv4Endpoint& local, bool sharedPort,
                                                const Ipv4Endpoint& peer);
    // Takes a bound and connected socket.
    explicit UdpPeerChannel(int socket);
    ~UdpPeerChannel() override;

    UdpPeerChannel(const UdpPeerChannel&) = delete;
    UdpPeerChannel& operator=(const UdpPeerChannel&) = delete;

    SendResult send(bacnet::ConstBytes datagram) override;
    ChannelReceipt receive(bacnet::MutableBytes buffer,
                           std::chrono::steady_clock::time_point deadline) override;
    void cancel() override;
    bool cancelled() const override { return cancelled_; }
    Ipv4Endpoint localEndpoint() const override { return local_; }

private:
    // Makes the next blocking receive wait about `wait`; false, errno set,
    // when the socket refuses.
    bool setReceiveTimeout(std::chrono::microseconds wait);

    int socket_ = -1;
    Ipv4Endpoint local_;
    std::atomic<bool> cancelled_{false};
    // The socket's receive time-out as last set; zero: none yet.
    std::chrono::microseconds receiveTimeout_{0};
};

}  // namespace standin
