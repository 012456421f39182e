// A transport without a network, for tests: what is sent is recorded and
// handed to a scripted peer, and the test delivers datagrams as if they
// had come from any address it likes. Like UDP's port, it has one or more
// receiving threads, each with its queue; the datagrams of one sender all
// go, in order, to the queue its address and port hash to.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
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

    explicit InMemoryTransport(Ipv4Endpoint local = Ipv4Endpoint{0x7F000001, 47808},
                               std::size_t receivers = 1);
    ~InMemoryTransport() override;

    void receive(DatagramHandler handler) override;
    SendResult send(const Ipv4Endpoint& to, bacnet::ConstBytes datagram) override;
    Ipv4Endpoint localEndpoint() const override { return local_; }

    // Queues `datagram` for the receiving thread of `from`.
    void deliver(const Ipv4Endpoint& from, const std::vector<std::uint8_t>& datagram);
    // Returns once every datagram delivered before has been handled.
    void settle();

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
    struct Queue {
        std::mutex mutex;
        std::condition_variable arrived;
        std::condition_variable handled;
        std::deque<Arrival> arrivals;
        // Whether the handler has the datagram taken off last.
        bool handling = false;
        bool stopping = false;
    };

    void receiveUntilStopped(Queue& queue) const;

    const Ipv4Endpoint local_;
    std::vector<std::unique_ptr<Queue>> queues_;
    DatagramHandler handler_;
    std::vector<std::thread> receivers_;

    mutable std::mutex sendMutex_;
    std::vector<SentDatagram> sent_;
    Peer peer_;
    bool failSends_ = false;
};

}  // namespace standin
