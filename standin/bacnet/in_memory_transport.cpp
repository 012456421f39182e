#include "standin/bacnet/in_memory_transport.h"

#include <algorithm>
#include <cstring>

namespace standin {

InMemoryTransport::InMemoryTransport(Ipv4Endpoint local) : local_(local) {}

std::optional<ReceivedDatagram> InMemoryTransport::receive(std::size_t, bacnet::MutableBytes buffer,
                                                           std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (arrivals_.empty() && std::chrono::steady_clock::now() < deadline) {
        // Only a wait uses up an interrupt; a look at what is in leaves it
        // for the wait that may follow.
        arrived_.wait_until(lock, deadline, [this] { return !arrivals_.empty() || interrupted_; });
        if (arrivals_.empty()) interrupted_ = false;
    }
    if (arrivals_.empty()) return std::nullopt;
    const Arrival arrival = std::move(arrivals_.front());
    arrivals_.pop_front();
    const std::size_t size = std::min(arrival.bytes.size(), buffer.capacity);
    if (size > 0) std::memcpy(buffer.data, arrival.bytes.data(), size);
    return ReceivedDatagram{arrival.from, size};
}

void InMemoryTransport::interrupt(std::size_t) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        interrupted_ = true;
    }
    arrived_.notify_all();
}

SendResult InMemoryTransport::send(const Ipv4Endpoint& to, bacnet::ConstBytes datagram) {
    SentDatagram sent{to, std::vector<std::uint8_t>(datagram.data, datagram.data + datagram.size)};
    Peer peer;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (failSends_) return SendResult{"link down"};
        sent_.push_back(sent);
        peer = peer_;
    }
    if (peer) peer(sent);
    return SendResult{};
}

void InMemoryTransport::deliver(const Ipv4Endpoint& from, const std::vector<std::uint8_t>& datagram) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        arrivals_.push_back(Arrival{from, datagram});
    }
    arrived_.notify_all();
}

void InMemoryTransport::setPeer(Peer peer) {
    const std::lock_guard<std::mutex> lock(mutex_);
    peer_ = std::move(peer);
}

void InMemoryTransport::failSends(bool fail) {
    const std::lock_guard<std::mutex> lock(mutex_);
    failSends_ = fail;
}

std::vector<SentDatagram> InMemoryTransport::sent() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
}

}  // namespace standin
