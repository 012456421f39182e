/*
 * Keeps a record for each connection and one for each client, and picks the waiting connection
 * that gives way to a new one. roomFor() only answers; closing the displaced id and calling open()
 * are left to the caller. An id starts busy, changes state through waiting() and busy(), and
 * leaves both records in close().
 */
#include "standin/live/connection_book.h"

namespace standin {

ConnectionBook::Room ConnectionBook::roomFor(Client client) const {
    const auto own = clients_.find(client);
    // Tested before the total: a client at its share can displace only its own connection, and
    // when all of those are busy it is refused even if the book has room.
    if (own != clients_.end() && own->second.open >= perClient_) {
        if (own->second.waiting.empty()) {
            return {};
        }
        return {true, own->second.waiting.front()};
    }
    if (connections_.size() < total_) {
        return {true, std::nullopt};
    }
    const std::optional<Id> displaced = oldestWaitingOfLargestClient();
    return {displaced.has_value(), displaced};
}

std::optional<ConnectionBook::Id> ConnectionBook::displacedForDescriptor() const {
    return oldestWaitingOfLargestClient();
}

// Scans every client, but only when the book is full: a few thousand
// entries at most, against a connection's accept and close.
std::optional<ConnectionBook::Id> ConnectionBook::oldestWaitingOfLargestClient() const {
    const ClientConnections* largest = nullptr;
    for (const auto& [client, connections] : clients_) {
        // Size counts busy connections too, but a client with nothing waiting is passed over. On a
        // tie the first one met stays, in the map's unspecified order.
        if (!connections.waiting.empty() && (largest == nullptr || connections.open > largest->open)) {
            largest = &connections;
        }
    }
    if (largest == nullptr) {
        return std::nullopt;
    }
    return largest->waiting.front();
}

ConnectionBook::Id ConnectionBook::open(Client client) {
    const Id id = next_++;
    connections_[id].client = client;
    ++clients_[client].open;
    return id;
}

void ConnectionBook::waiting(Id id) {
    const auto found = connections_.find(id);
    // A repeated call changes nothing, so a connection keeps its place in the queue.
    if (found == connections_.end() || found->second.waiting) {
        return;
    }
    std::list<Id>& queue = clients_[found->second.client].waiting;
    // The stored iterator lets stopWaiting() unlink this entry without a search; it stays valid
    // while other entries come and go.
    found->second.inWaiting = queue.insert(queue.end(), id);
    found->second.waiting = true;
}

void ConnectionBook::busy(Id id) {
    const auto found = connections_.find(id);
    if (found != connections_.end()) {
        stopWaiting(found->second);
    }
}

void ConnectionBook::close(Id id) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) {
        return;
    }
    // Must come before the client's entry can be erased: stopWaiting() uses that entry's queue.
    stopWaiting(found->second);
    const auto client = clients_.find(found->second.client);
    if (--client->second.open == 0) {
        clients_.erase(client);
    }
    connections_.erase(found);
}

void ConnectionBook::stopWaiting(Connection& connection) {
    if (connection.waiting) {
        clients_[connection.client].waiting.erase(connection.inWaiting);
        connection.waiting = false;
    }
}

}  // namespace standin
