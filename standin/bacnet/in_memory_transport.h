// A transport without a network, for tests: what is sent is recorded and
// handed to a scripted peer, and the test delivers datagrams as if they
// had come from any address it likes.
#pragma once

#include <cstdint>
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

    void start(Receiver receiver) override;
    void stop() override;
    bool send(const Ipv4Endpoint& to, bacnet::ConstBytes datagram) override;
    Ipv4Endpoint localEndpoint() const override { return local_; }

    // Hands `datagram` to the receiver on the caller's thread, as received
    // from `from`; nothing happens before start() or after stop().
    void deliver(const Ipv4Endpoint& from, const std::vector<std::uint8_t>& datagram);

    void setPeer(Peer peer);
    // While set, every send fails (and is neither recorded nor seen).
    void failSends(bool fail);
    std::vector<SentDatagram> sent() const;

private:
    const Ipv4Endpoint local_;
    mutable std::mutex mutex_;
    std::vector<SentDatagram> sent_;
    Peer peer_;
    bool failSends_ = false;
    // Held while the receiver runs, so that stop() waits for a delivery in
    // progress. Recursive because a peer answering from inside send() comes
    // back through deliver() on the same thread.
    std::recursive_mutex deliveryMutex_;
    Receiver receiver_;
};

}  // namespace standin
