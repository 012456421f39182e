// Who holds the live view's connections, and which one gives way when a
// new one comes and there is no room: one client (one source address) may
// hold `perClient` of them, all clients together `total`.
//
// A connection is either waiting (for a request header: new, between
// keep-alive requests, trickling its bytes; or for the client to close
// after the last answer) or busy (its request is being answered). Only a
// waiting one gives way, the one that has waited longest first, and it is
// taken from the client that is over its share, else from the client that
// holds the most. So a client that opens connections and sends nothing can
// keep out nobody but itself: whoever connects after it, from its own
// address too (a scraper on loopback beside a slow client), displaces one
// of its idle connections and is answered. A busy connection is bounded by
// the answer's write time (HttpLimits::writeTime) and is never displaced:
// its answer would be lost.
//
// Used on the server's thread only; not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <unordered_map>

namespace standin {

class ConnectionBook {
public:
    using Id = std::uint64_t;
    using Client = std::uint32_t;  // the IPv4 source address

    ConnectionBook(std::size_t total, std::size_t perClient) : total_(total), perClient_(perClient) {}

    // What a new connection from `client` needs: nothing (room is free),
    // or one waiting connection closed first (`displaced`); no room at all
    // when every candidate is busy.
    struct Room {
        bool granted = false;
        std::optional<Id> displaced;
    };
    Room roomFor(Client client) const;

    // The waiting connection to close when the system has no descriptor
    // left for a new one, whose client is not known yet: as when the book
    // is full. None when nothing waits.
    std::optional<Id> displacedForDescriptor() const;

    // A connection from `client`, counted as busy until it waits.
    Id open(Client client);
    void waiting(Id id);
    void busy(Id id);
    // Forgets it; a second close of the same id does nothing.
    void close(Id id);

    std::size_t size() const { return connections_.size(); }

private:
    struct ClientConnections {
        std::size_t open = 0;
        // Its waiting connections, the longest waiting first.
        std::list<Id> waiting;
    };
    struct Connection {
        Client client = 0;
        bool waiting = false;
        std::list<Id>::iterator inWaiting;  // valid while waiting
    };

    std::optional<Id> oldestWaitingOfLargestClient() const;
    void stopWaiting(Connection& connection);

    std::size_t total_;
    std::size_t perClient_;
    Id next_ = 1;
    std::unordered_map<Id, Connection> connections_;
    // Every client with an open connection, and none other.
    std::unordered_map<Client, ClientConnections> clients_;
};

}  // namespace standin
