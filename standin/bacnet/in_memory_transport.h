// A transport without a network, for tests: what is sent is recorded and
// handed to a scripted peer, and the test delivers datagrams as if they
// had come from any address it likes; they wait in order for receive().
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "standin/bacnet/datagram_transport.h"

namespace standin {

struct SentDatagram {
    Ipv4Endpoint to;
    std::vector<std::uint8_t> bytes;
};

class InMemoryTransport : public DatagramTransport {
public:
    // Sees each datagram sent; may deliver answers from inside the call.
    using Peer = std::function<void(const SentDatagram&)>;

    explicit InMemoryTransport(Ipv4Endpoint local = Ipv4Endpoint{0x7F000001, 47808});

    // One lane: everything waits in one queue.
    std::size_t laneCount() const override { return 1; }
    std::size_t laneOf(std::uint8_t) const override { return 0; }
    std::optional<ReceivedDatagram> receive(std::size_t lane, bacnet::MutableBytes buffer,
                                            std::chrono::steady_clock::time_point deadline) override;
    void interrupt(std::size_t lane) override;
    SendResult send(const Ipv4Endpoint& to, bacnet::ConstBytes datagram) override;
    Ipv4Endpoint localEndpoint() const override { return local_; }

    // Queues `datagram` for receive(), as received from `from`.
    void deliver(const Ipv4Endpoint& from, const std::vector<std::uint8_t>& datagram);

    void setPeer(Peer peer);
    // While set, every send fails with "link down" (and is neither recorded
    // nor seen).
    void failSends(bool fail);
    std::vector<SentDatagram> sent() const;

private:
    struct Arrival {
        Ipv4Endpoint from;
        std::vector<std::uint8_t> bytes;
    };

    const Ipv4Endpoint local_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Arrival> arrivals_;
    bool interrupted_ = false;
    std::vector<SentDatagram> sent_;
    Peer peer_;
    bool failSends_ = false;
};

}  // namespace standin
