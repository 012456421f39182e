#include "standin/bacnet/transaction_table.h"

#include "standin/bacnet/datagram.h"

namespace standin {

namespace {

constexpr int kInvokeIdCount = 256;

std::uint64_t peerKey(const Ipv4Endpoint& peer) {
    return (static_cast<std::uint64_t>(peer.address) << 16) | peer.port;
}

std::uint64_t transactionKey(const Ipv4Endpoint& peer, std::uint8_t invokeId) {
    return (peerKey(peer) << 8) | invokeId;
}

}  // namespace

std::optional<std::uint8_t> TransactionTable::begin(Transaction& transaction,
                                                    const bacnet::ReadPropertyRequest& request) {
    const Ipv4Endpoint& peer = transaction.peer_;
    Shard& shard = shardOf(peer);
    const std::lock_guard<std::mutex> lock(shard.mutex);
    endLocked(shard, transaction);
    if (transaction.closed_) return std::nullopt;
    std::uint8_t& next = shard.nextInvokeId[peerKey(peer)];
    for (int tried = 0; tried < kInvokeIdCount; ++tried) {
        const std::uint8_t invokeId = next++;
        if (shard.inFlight.emplace(transactionKey(peer, invokeId), &transaction).second) {
            transaction.read_ = OutstandingRead{invokeId, request};
            transaction.inFlight_ = true;
            transaction.outcome_.reset();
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
    Shard& shard = shardOf(transaction.peer_);
    std::unique_lock<std::mutex> lock(shard.mutex);
    if (!transaction.inFlight_) return std::nullopt;
    transaction.settled_->wait_until(lock, deadline,
                                     [&] { return transaction.outcome_.has_value() || transaction.closed_; });
    std::optional<ReadOutcome> outcome = transaction.closed_ ? std::nullopt : transaction.outcome_;
    endLocked(shard, transaction);
    return outcome;
}

void TransactionTable::close(Transaction& transaction) {
    {
        Shard& shard = shardOf(transaction.peer_);
        const std::lock_guard<std::mutex> lock(shard.mutex);
        transaction.closed_ = true;
    }
    // The transaction's own session cannot be gone: it is the caller's.
    transaction.settled_->notify_all();
}

bool TransactionTable::closed(Transaction& transaction) {
    Shard& shard = shardOf(transaction.peer_);
    const std::lock_guard<std::mutex> lock(shard.mutex);
    return transaction.closed_;
}

void TransactionTable::deliver(const Ipv4Endpoint& from, bacnet::ConstBytes datagram) noexcept {
    const auto decoded = bacnet::decodeDatagram(datagram);
    if (!decoded) return;
    const bacnet::Apdu& apdu = decoded.value().apdu;
    const auto invokeId = answeredInvokeId(apdu);
    if (!invokeId) return;
    std::shared_ptr<std::condition_variable> settled;
    {
        Shard& shard = shardOf(from);
        const std::lock_guard<std::mutex> lock(shard.mutex);
        const auto found = shard.inFlight.find(transactionKey(from, *invokeId));
        if (found == shard.inFlight.end()) return;
        Transaction& transaction = *found->second;
        // The first genuine answer counts; a duplicate changes nothing.
        if (transaction.outcome_) return;
        auto outcome = checkReply(transaction.read_, decoded.value());
        if (!outcome) return;
        transaction.outcome_ = outcome;
        settled = transaction.settled_;
    }
    settled->notify_all();
}

TransactionTable::Shard& TransactionTable::shardOf(const Ipv4Endpoint& peer) {
    // Fibonacci hashing: peers that differ only in the port's low bits
    // still land in different shards.
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
    return shards_[(peerKey(peer) * kMultiplier) >> (64 - kShardBits)];
}

void TransactionTable::endLocked(Shard& shard, Transaction& transaction) {
    if (!transaction.inFlight_) return;
    shard.inFlight.erase(transactionKey(transaction.peer_, transaction.read_.invokeId));
    transaction.inFlight_ = false;
}

}  // namespace standin
