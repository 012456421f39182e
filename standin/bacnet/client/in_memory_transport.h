// A transport without a network, for tests: what is sent is recorded and
// handed to a scripted peer, and the test delivers datagrams as if they
// had come from any address it likes. It has the shape of UDP's: channels
// connected to one peer each (the first on the transport's own port,
// further ones on ports of their own), and the transport's own port, read
// by one receiving thread, for what no channel takes. A datagram goes to
// the channel connected to its sender on the port it is sent to; one for a
// port without such a channel or reader is dropped, as the kernel drops it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "standin/bacnet/client/datagram_transport.h"

namespace standin {

struct SentDatagram {
    Ipv4Endpoint to;
    std::vector<std::uint8_t> bytes;
    // The port it was sent from: where an answer goes.
    Ipv4Endpoint from;
};

class InMemoryTransport : public DatagramTransport {
public:
    // Sees each datagram sent; may deliver answers from inside the call.
    using Peer = std::function<void(const SentDatagram&)>;

    explicit InMemoryTransport(Ipv4Endpoint local = Ipv4Endpoint{0x7F000001, 47808});
    ~InMemoryTransport() override;

    void receive(DatagramHandler handler) override;
    SendResult send(const Ipv4Endpoint& to, bacnet::ConstBytes datagram) override;
    std::unique_ptr<PeerChannel> connect(const Ipv4Endpoint& peer, bool fromOwnPort) override;
    Ipv4Endpoint localEndpoint() const override { return local_; }

    // `datagram` from `from` to the transport's own port.
    void deliver(const Ipv4Endpoint& from, const std::vector<std::uint8_t>& datagram);
    // ... or to the port `to` of a channel.
    void deliver(const Ipv4Endpoint& from, const Ipv4Endpoint& to, const std::vector<std::uint8_t>& datagram);
    // Returns once every datagram delivered to the receiving thread before
    // has been handled; channels take theirs at once.
    void settle();

    void setPeer(Peer peer);
    // While set, every send fails with "link down" (and is neither recorded
    // nor seen).
    void failSends(bool fail);
    std::vector<SentDatagram> sent() const;

    class Channel;

private:
    struct Arrival {
        Ipv4Endpoint from;
        std::vector<std::uint8_t> bytes;
    };
    // The channels by their peer and local port; shared with the channels,
    // which take themselves out of it.
    struct Switchboard {
        std::mutex mutex;
        std::map<std::pair<std::uint64_t, std::uint64_t>, Channel*> channels;
        std::uint16_t nextOwnPort = 50000;
    };

    SendResult record(SentDatagram sent);
    void receiveUntilStopped();

    const Ipv4Endpoint local_;
    const std::shared_ptr<Switchboard> switchboard_ = std::make_shared<Switchboard>();

    // The receiving thread's queue; guarded by queueMutex_.
    std::mutex queueMutex_;
    std::condition_variable arrived_;
    std::condition_variable handled_;
    std::deque<Arrival> arrivals_;
    bool handling_ = false;
    bool stopping_ = false;
    DatagramHandler handler_;
    std::thread receiver_;

    mutable std::mutex sendMutex_;
    std::vector<SentDatagram> sent_;
    Peer peer_;
    bool failSends_ = false;
};

}  // namespace standin
