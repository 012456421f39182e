/*
 * Pairs answers from the receiving threads with the sessions that wait for them. begin() files a
 * request under its peer and invoke ID, await() sleeps on the transaction's settlement, and
 * deliver() finds the entry, stores the outcome and wakes the sleeper. The maps hold plain
 * pointers, so a transaction must be out of flight, through await() or end(), before it is
 * destroyed.
 */
#include "standin/bacnet/transaction_table.h"

#include "standin/bacnet/datagram.h"

namespace standin {

namespace {

constexpr int kInvokeIdCount = 256;

std::uint64_t peerKey(const Ipv4Endpoint& peer) {
    return (static_cast<std::uint64_t>(peer.address) << 16) | peer.port;
}

// Appends the invoke ID as the lowest byte: ID 5 of that peer gives 0x0A000001BAC005.
std::uint64_t transactionKey(const Ipv4Endpoint& peer, std::uint8_t invokeId) {
    return (peerKey(peer) << 8) | invokeId;
}

}  // namespace

std::optional<std::uint8_t> TransactionTable::begin(Transaction& transaction,
                                                    const bacnet::ReadPropertyRequest& request) {
    const Ipv4Endpoint& peer = transaction.peer_;
    Shard& shard = shardOf(peer);
    const std::lock_guard<std::mutex> lock(shard.mutex);
    // The old entry must go before read_ is overwritten, because its key is rebuilt from the
    // invoke ID in there.
    endLocked(shard, transaction);
    Transaction::Settlement& settlement = *transaction.settlement_;
    settlement.settled.lower();
    if (settlement.closed) return std::nullopt;
    settlement.outcome.reset();
    // A new peer starts at 0. Entries are not removed when requests end, so the count carries on
    // between them.
    std::uint8_t& next = shard.nextInvokeId[peerKey(peer)];
    for (int tried = 0; tried < kInvokeIdCount; ++tried) {
        // Wraps from 255 to 0, so 256 tries cover each ID once.
        const std::uint8_t invokeId = next++;
        // emplace() leaves an existing entry alone and reports false: with 7 still in flight, the
        // request takes 8.
        if (shard.inFlight.emplace(transactionKey(peer, invokeId), &transaction).second) {
            transaction.read_ = OutstandingRead{invokeId, request};
            transaction.inFlight_ = true;
            return invokeId;
        }
    }
    return std::nullopt;
}

void TransactionTable::end(Transaction& transaction) {
    Shard& shard = shardOf(transaction.peer_);
    const std::lock_guard<std::mutex> lock(shard.mutex);
    endLocked(shard, transaction);
}

std::optional<ReadOutcome> TransactionTable::await(Transaction& transaction,
                                                   std::chrono::steady_clock::time_point deadline) {
    Transaction::Settlement& settlement = *transaction.settlement_;
    // Answered: deliver() has taken the request out of flight already.
    if (settlement.settled.wait(deadline) && !settlement.closed) return settlement.outcome;
    // An answer may still come in between the end of the wait and this call. It is then dropped,
    // and end() finds nothing left to remove.
    end(transaction);
    return std::nullopt;
}

void TransactionTable::close(Transaction& transaction) {
    // The transaction's own session cannot be gone: it is the caller's.
    Transaction::Settlement& settlement = *transaction.settlement_;
    settlement.closed = true;
    if (settlement.settled.raise()) settlement.settled.wakeWaiter();
}

bool TransactionTable::closed(Transaction& transaction) {
    return transaction.settlement_->closed;
}

void TransactionTable::deliver(const Ipv4Endpoint& from, bacnet::ConstBytes datagram) noexcept {
    const auto decoded = bacnet::decodeDatagram(datagram);
    if (!decoded) return;
    const bacnet::Apdu& apdu = decoded.value().apdu;
    const auto invokeId = answeredInvokeId(apdu);
    if (!invokeId) return;
    std::shared_ptr<Transaction::Settlement> settlement;
    {
        Shard& shard = shardOf(from);
        const std::lock_guard<std::mutex> lock(shard.mutex);
        // The key includes the sender's address and port, so a matching invoke ID from another
        // peer finds nothing.
        const auto found = shard.inFlight.find(transactionKey(from, *invokeId));
        if (found == shard.inFlight.end()) return;
        Transaction& transaction = *found->second;
        auto outcome = checkReply(transaction.read_, decoded.value());
        // A reply that does not fit leaves the request in flight, so the right one can still
        // arrive.
        if (!outcome) return;
        endLocked(shard, transaction);
        settlement = transaction.settlement_;
        settlement->outcome = std::move(outcome);
        if (!settlement->settled.raise()) return;
    }
    settlement->settled.wakeWaiter();
}

TransactionTable::Shard& TransactionTable::shardOf(const Ipv4Endpoint& peer) {
    // Fibonacci hashing: peers that differ only in the port's low bits
    // still land in different shards.
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
    // Keeps the top 6 bits of the product, a shift by 58, so the index lies between 0 and 63.
    return shards_[(peerKey(peer) * kMultiplier) >> (64 - kShardBits)];
}

// The caller holds the mutex of this shard, which must be that of the transaction's peer. Does
// nothing when the request is already out of flight, so ending twice is harmless.
void TransactionTable::endLocked(Shard& shard, Transaction& transaction) {
    if (!transaction.inFlight_) return;
    shard.inFlight.erase(transactionKey(transaction.peer_, transaction.read_.invokeId));
    transaction.inFlight_ = false;
}

}  // namespace standin
