/*
 * Carries datagrams between sessions and a test through queues in memory. A send, from a channel
 * or from the transport's own port, ends in record(), which stores it and calls the scripted peer
 * on the sending thread. deliver() goes the other way: it looks for a channel by sender and
 * destination, and queues what none takes, if it is meant for the transport's own port, for the
 * receiving thread to hand to the handler. Neither peer nor handler is called with a mutex of the
 * transport held, so both may call deliver().
 */
#include "standin/bacnet/client/in_memory_transport.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace standin {

namespace {

std::uint64_t keyOf(const Ipv4Endpoint& endpoint) {
    return (std::uint64_t{endpoint.address} << 16) | endpoint.port;
}

}  // namespace

// A channel's queue, guarded by its mutex; its datagrams come from deliver()
// on the test's threads, its waits are the session's.
class InMemoryTransport::Channel : public PeerChannel {
public:
    Channel(InMemoryTransport& transport, const Ipv4Endpoint& peer, const Ipv4Endpoint& local)
        : transport_(transport), switchboard_(transport.switchboard_), peer_(peer), local_(local) {}

    ~Channel() override {
        // The map holds plain pointers. deliver() keeps this mutex through its call of take(), so
        // a channel cannot go away while a datagram is being put into it.
        const std::lock_guard<std::mutex> lock(switchboard_->mutex);
        switchboard_->channels.erase({keyOf(peer_), keyOf(local_)});
    }

    SendResult send(bacnet::ConstBytes datagram) override {
        return transport_.record(SentDatagram{
            peer_, std::vector<std::uint8_t>(datagram.data, datagram.data + datagram.size), local_});
    }

    ChannelReceipt receive(bacnet::MutableBytes buffer,
                           std::chrono::steady_clock::time_point deadline) override {
        std::unique_lock<std::mutex> lock(mutex_);
        // The condition is tested before the clock, so a queued datagram is returned even when the
        // deadline has passed. Cancellation is looked at first afterwards: a cancelled channel
        // returns nothing more, whatever its queue still holds.
        arrived_.wait_until(lock, deadline, [this] { return cancelled_ || !queue_.empty(); });
        if (cancelled_) {
            return ChannelReceipt::cancelled();
        }
        if (queue_.empty()) {
            return ChannelReceipt::timedOut();
        }
        const std::vector<std::uint8_t> datagram = std::move(queue_.front());
        queue_.pop_front();
        // A datagram of 3000 octets read into a buffer of 2048 gives its first 2048; the rest is
        // lost with the queue entry.
        const std::size_t size = std::min(datagram.size(), buffer.capacity);
        std::copy_n(datagram.begin(), size, buffer.data);
        return ChannelReceipt::datagram(size);
    }

    void cancel() override {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            cancelled_ = true;
        }
        arrived_.notify_all();
    }

    bool cancelled() const override {
        const std::lock_guard<std::mutex> lock(mutex_);
        return cancelled_;
    }

    Ipv4Endpoint localEndpoint() const override { return local_; }

    void take(const std::vector<std::uint8_t>& datagram) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(datagram);
        }
        arrived_.notify_all();
    }

private:
    InMemoryTransport& transport_;
    const std::shared_ptr<Switchboard> switchboard_;
    const Ipv4Endpoint peer_;
    const Ipv4Endpoint local_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::vector<std::uint8_t>> queue_;
    bool cancelled_ = false;
};

InMemoryTransport::InMemoryTransport(Ipv4Endpoint local) : local_(local) {}

InMemoryTransport::~InMemoryTransport() {
    {
        // Set under the mutex, so that a thread that has just tested its condition and is about to
        // sleep cannot miss the change. Both condition variables are then notified, since settle()
        // may be waiting too. Datagrams still queued are not handled.
        const std::lock_guard<std::mutex> lock(queueMutex_);
        stopping_ = true;
    }
    arrived_.notify_all();
    handled_.notify_all();
    if (receiver_.joinable()) {
        receiver_.join();
    }
}

void InMemoryTransport::receive(DatagramHandler handler) {
    if (receiver_.joinable()) {
        throw std::logic_error("InMemoryTransport::receive called twice");
    }
    // Stored before the thread starts, which is why the thread can read it without a lock.
    handler_ = std::move(handler);
    receiver_ = std::thread([this] { receiveUntilStopped(); });
}

void InMemoryTransport::receiveUntilStopped() {
    std::unique_lock<std::mutex> lock(queueMutex_);
    for (;;) {
        arrived_.wait(lock, [&] { return stopping_ || !arrivals_.empty(); });
        if (stopping_) {
            return;
        }
        const Arrival arrival = std::move(arrivals_.front());
        arrivals_.pop_front();
        // Set before the lock is released: settle() would otherwise see an empty queue while its
        // last datagram is still with the handler. For the same reason the handler must not call
        // settle(), which would wait for the handler's own return.
        handling_ = true;
        lock.unlock();
        handler_(arrival.from, bacnet::ConstBytes{arrival.bytes.data(), arrival.bytes.size()});
        lock.lock();
        handling_ = false;
        handled_.notify_all();
    }
}

void InMemoryTransport::settle() {
    std::unique_lock<std::mutex> lock(queueMutex_);
    // Without a receiving thread nothing would ever empty the queue, so the wait ends at once.
    handled_.wait(lock,
                  [&] { return stopping_ || !receiver_.joinable() || (arrivals_.empty() && !handling_); });
}

SendResult InMemoryTransport::record(SentDatagram sent) {
    Peer peer;
    {
        const std::lock_guard<std::mutex> lock(sendMutex_);
        if (failSends_) {
            return SendResult{"link down"};
        }
        sent_.push_back(sent);
        peer = peer_;
    }
    // Called on a copy and after the lock is released: the peer may send or call setPeer() itself,
    // and both lock sendMutex_, which is not recursive.
    if (peer) {
        peer(sent);
    }
    return SendResult{};
}

SendResult InMemoryTransport::send(const Ipv4Endpoint& to, bacnet::ConstBytes datagram) {
    return record(
        SentDatagram{to, std::vector<std::uint8_t>(datagram.data, datagram.data + datagram.size), local_});
}

std::unique_ptr<PeerChannel> InMemoryTransport::connect(const Ipv4Endpoint& peer, bool fromOwnPort) {
    const std::lock_guard<std::mutex> lock(switchboard_->mutex);
    // Ports of their own are numbered across all peers: the first such channel gets 50000, the
    // next 50001.
    const Ipv4Endpoint local =
        fromOwnPort ? local_ : Ipv4Endpoint{local_.address, switchboard_->nextOwnPort++};
    auto channel = std::make_unique<Channel>(*this, peer, local);
    if (!switchboard_->channels.emplace(std::make_pair(keyOf(peer), keyOf(local)), channel.get()).second) {
        // The destructor must not take the other one out.
        channel.release();
        throw std::runtime_error("a channel from " + toString(local) + " to " + toString(peer) +
                                 " is open already");
    }
    return channel;
}

void InMemoryTransport::deliver(const Ipv4Endpoint& from, const std::vector<std::uint8_t>& datagram) {
    deliver(from, local_, datagram);
}

void InMemoryTransport::deliver(const Ipv4Endpoint& from, const Ipv4Endpoint& to,
                                const std::vector<std::uint8_t>& datagram) {
    {
        const std::lock_guard<std::mutex> lock(switchboard_->mutex);
        const auto found = switchboard_->channels.find({keyOf(from), keyOf(to)});
        if (found != switchboard_->channels.end()) {
            // Locks the channel's mutex inside the switchboard's. Code that needs both must take
            // them in this order, or it can deadlock with a delivery.
            found->second->take(datagram);
            return;
        }
    }
    if (to != local_) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(queueMutex_);
        arrivals_.push_back(Arrival{from, datagram});
    }
    arrived_.notify_one();
}

void InMemoryTransport::setPeer(Peer peer) {
    const std::lock_guard<std::mutex> lock(sendMutex_);
    peer_ = std::move(peer);
}

void InMemoryTransport::failSends(bool fail) {
    const std::lock_guard<std::mutex> lock(sendMutex_);
    failSends_ = fail;
}

std::vector<SentDatagram> InMemoryTransport::sent() const {
    const std::lock_guard<std::mutex> lock(sendMutex_);
    return sent_;
}

}  // namespace standin
