/*
 * Carries datagrams in memory. deliver() copies one into the queue its sender hashes to, and that
 * queue's thread, started by receive(), hands them to the handler one at a time. send() goes the
 * other way: it records the datagram and calls the peer on the sending thread. Each queue has its
 * own mutex, while sendMutex_ guards the record, the peer and the failure switch.
 */
#include "standin/bacnet/in_memory_transport.h"

#include <algorithm>
#include <stdexcept>

namespace standin {

InMemoryTransport::InMemoryTransport(Ipv4Endpoint local, std::size_t receivers) : local_(local) {
    // Zero receivers still make one queue, since deliver() takes a remainder by the number of
    // queues.
    for (std::size_t k = 0; k < std::max<std::size_t>(receivers, 1); ++k)
        queues_.push_back(std::make_unique<Queue>());
}

InMemoryTransport::~InMemoryTransport() {
    for (const auto& queue : queues_) {
        {
            const std::lock_guard<std::mutex> lock(queue->mutex);
            // Set under the lock, so that a receiver between its test and its sleep cannot miss
            // the wake-up.
            queue->stopping = true;
        }
        queue->arrived.notify_all();
    }
    // A handler call in progress runs to its end, while datagrams still queued are dropped. The
    // handler must not destroy the transport, as its thread would join itself.
    for (std::thread& receiver : receivers_) receiver.join();
}

void InMemoryTransport::receive(DatagramHandler handler) {
    if (!receivers_.empty()) throw std::logic_error("InMemoryTransport::receive called twice");
    // Stored before the first thread starts, so the threads read it without a lock.
    handler_ = std::move(handler);
    for (const auto& queue : queues_)
        receivers_.emplace_back([this, &queue = *queue] { receiveUntilStopped(queue); });
}

void InMemoryTransport::receiveUntilStopped(Queue& queue) const {
    std::unique_lock<std::mutex> lock(queue.mutex);
    for (;;) {
        queue.arrived.wait(lock, [&] { return queue.stopping || !queue.arrivals.empty(); });
        if (queue.stopping) return;
        const Arrival arrival = std::move(queue.arrivals.front());
        queue.arrivals.pop_front();
        // Set under the same lock as the removal; otherwise settle() could find the queue empty
        // while its last datagram is still being handled.
        queue.handling = true;
        // The handler runs unlocked, so it may itself cause a deliver() to this queue.
        lock.unlock();
        handler_(arrival.from, bacnet::ConstBytes{arrival.bytes.data(), arrival.bytes.size()});
        lock.lock();
        queue.handling = false;
        queue.handled.notify_all();
    }
}

void InMemoryTransport::settle() {
    for (const auto& queue : queues_) {
        std::unique_lock<std::mutex> lock(queue->mutex);
        // Queues are waited for in turn. Datagrams queued before receive() has been called keep
        // this waiting, as no thread takes them off.
        queue->handled.wait(lock,
                            [&] { return queue->stopping || (queue->arrivals.empty() && !queue->handling); });
    }
}

SendResult InMemoryTransport::send(const Ipv4Endpoint& to, bacnet::ConstBytes datagram) {
    SentDatagram sent{to, std::vector<std::uint8_t>(datagram.data, datagram.data + datagram.size)};
    Peer peer;
    {
        const std::lock_guard<std::mutex> lock(sendMutex_);
        if (failSends_) return SendResult{"link down"};
        sent_.push_back(sent);
        peer = peer_;
    }
    // Called on a copy and without the lock, so the peer may use send(), sent() or setPeer()
    // itself.
    if (peer) peer(sent);
    return SendResult{};
}

void InMemoryTransport::deliver(const Ipv4Endpoint& from, const std::vector<std::uint8_t>& datagram) {
    // Fibonacci hashing, so that senders differing only in the address's
    // or the port's low bits spread too.
    const std::uint64_t key = (std::uint64_t{from.address} << 16) | from.port;
    Queue& queue = *queues_[((key * 0x9E3779B97F4A7C15ULL) >> 32) % queues_.size()];
    {
        const std::lock_guard<std::mutex> lock(queue.mutex);
        queue.arrivals.push_back(Arrival{from, datagram});
    }
    queue.arrived.notify_one();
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
