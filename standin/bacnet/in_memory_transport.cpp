#include "standin/bacnet/in_memory_transport.h"

namespace standin {

InMemoryTransport::InMemoryTransport(Ipv4Endpoint local) : local_(local) {}

void InMemoryTransport::start(Receiver receiver) {
    const std::lock_guard<std::recursive_mutex> lock(deliveryMutex_);
    receiver_ = std::move(receiver);
}

void InMemoryTransport::stop() {
    const std::lock_guard<std::recursive_mutex> lock(deliveryMutex_);
    receiver_ = nullptr;
}

bool InMemoryTransport::send(const Ipv4Endpoint& to, bacnet::ConstBytes datagram) {
    SentDatagram sent{to, std::vector<std::uint8_t>(datagram.data, datagram.data + datagram.size)};
    Peer peer;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (failSends_) return false;
        sent_.push_back(sent);
        peer = peer_;
    }
    if (peer) peer(sent);
    return true;
}

void InMemoryTransport::deliver(const Ipv4Endpoint& from, const std::vector<std::uint8_t>& datagram) {
    const std::lock_guard<std::recursive_mutex> lock(deliveryMutex_);
    if (receiver_) receiver_(from, bacnet::ConstBytes{datagram.data(), datagram.size()});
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
