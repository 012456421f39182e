// What the sessions of one client share about each peer (an equipment's
// address and port): its invoke IDs, and whether a session sends from the
// host's own port to it.
//
// Invoke IDs count per peer modulo 256 for the life of the client and skip
// those in flight, so a late answer to an old request never lands on a new
// one, whichever session of the peer sent it. A request holds its ID from
// its send until its wait ends, its retries included.
//
// Concurrency: every peer belongs to one of 64 shards, and a shard's mutex
// guards its peers' entries; a session takes it twice a request (its ID
// taken and given back), never holding another lock, and never while it
// waits. Entries stay for the client's life (one per configured peer).
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "standin/bacnet/client/ipv4_endpoint.h"

namespace standin {

class PeerTable {
public:
    // A fresh invoke ID for a request to `peer`, held until released;
    // nothing when all 256 are held.
    std::optional<std::uint8_t> takeInvokeId(const Ipv4Endpoint& peer);
    void releaseInvokeId(const Ipv4Endpoint& peer, std::uint8_t invokeId);

    // Whether the caller may send to `peer` from the host's own port: the
    // first to ask may, until it gives the port back.
    bool claimHostPort(const Ipv4Endpoint& peer);
    void releaseHostPort(const Ipv4Endpoint& peer);

private:
    struct Peer {
        std::uint8_t nextInvokeId = 0;
        std::bitset<256> inFlight;
        bool hostPortClaimed = false;
    };
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::uint64_t, Peer> peers;  // guarded by mutex
    };
    static constexpr unsigned kShardBits = 6;

    Shard& shardOf(const Ipv4Endpoint& peer);

    std::array<Shard, std::size_t{1} << kShardBits> shards_;
};

}  // namespace standin
