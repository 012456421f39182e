/*
 * Keeps per-peer invoke IDs and the host-port claim in sharded maps. Each public method finds the
 * peer's shard, locks it and creates the entry on first use, so taking and releasing need no
 * registration before them.
 */
#include "standin/bacnet/client/peer_table.h"

namespace standin {

namespace {

// Unique per endpoint: the address sits above the port's 16 bits. Without widening first, the
// shift would lose the address's upper half.
std::uint64_t peerKey(const Ipv4Endpoint& peer) {
    return (static_cast<std::uint64_t>(peer.address) << 16) | peer.port;
}

}  // namespace

std::optional<std::uint8_t> PeerTable::takeInvokeId(const Ipv4Endpoint& peer) {
    Shard& shard = shardOf(peer);
    const std::lock_guard<std::mutex> lock(shard.mutex);
    Peer& entry = shard.peers[peerKey(peer)];
    // The 8-bit counter wraps from 255 to 0, so 256 tries test each ID once.
    for (std::size_t tried = 0; tried < entry.inFlight.size(); ++tried) {
        const std::uint8_t invokeId = entry.nextInvokeId++;
        if (!entry.inFlight.test(invokeId)) {
            entry.inFlight.set(invokeId);
            return invokeId;
        }
    }
    return std::nullopt;
}

void PeerTable::releaseInvokeId(const Ipv4Endpoint& peer, std::uint8_t invokeId) {
    Shard& shard = shardOf(peer);
    const std::lock_guard<std::mutex> lock(shard.mutex);
    shard.peers[peerKey(peer)].inFlight.reset(invokeId);
}

bool PeerTable::claimHostPort(const Ipv4Endpoint& peer) {
    Shard& shard = shardOf(peer);
    const std::lock_guard<std::mutex> lock(shard.mutex);
    Peer& entry = shard.peers[peerKey(peer)];
    if (entry.hostPortClaimed) {
        return false;
    }
    entry.hostPortClaimed = true;
    return true;
}

void PeerTable::releaseHostPort(const Ipv4Endpoint& peer) {
    Shard& shard = shardOf(peer);
    const std::lock_guard<std::mutex> lock(shard.mutex);
    shard.peers[peerKey(peer)].hostPortClaimed = false;
}

PeerTable::Shard& PeerTable::shardOf(const Ipv4Endpoint& peer) {
    // Fibonacci hashing: peers that differ only in the port's low bits
    // still land in different shards.
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
    // The product's top six bits give 0 to 63, always a valid index.
    return shards_[(peerKey(peer) * kMultiplier) >> (64 - kShardBits)];
}

}  // namespace standin
