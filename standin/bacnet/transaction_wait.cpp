// How sessions wait for their answers: the reading turn of
// transaction_table.h.
#include <array>

#include "standin/bacnet/transaction_table.h"

namespace standin {

std::optional<ReadOutcome> TransactionTable::await(Transaction& transaction,
                                                   std::chrono::steady_clock::time_point deadline) {
    Shard& shard = shardOf(transaction.peer_);
    {
        const std::lock_guard<std::mutex> lock(shard.mutex);
        if (!transaction.inFlight_) return std::nullopt;
        joinLineLocked(shard, transaction);
    }
    if (takeFreeTurn(transaction) || waitForAnswerOrTurn(transaction, deadline)) {
        readFor(transaction, deadline);
        passTurn(transaction);
    }
    const std::lock_guard<std::mutex> lock(shard.mutex);
    std::optional<ReadOutcome> outcome = transaction.cancelled_ ? std::nullopt : transaction.outcome_;
    endLocked(shard, transaction);
    return outcome;
}

void TransactionTable::cancel(Transaction& transaction) {
    std::shared_ptr<std::condition_variable> settled;
    bool reading = false;
    std::size_t lane = 0;
    {
        Shard& shard = shardOf(transaction.peer_);
        const std::lock_guard<std::mutex> lock(shard.mutex);
        transaction.cancelled_ = true;
        reading = transaction.holdsTurn_;
        lane = transaction.lane_;
        settled = transaction.settled_;
    }
    settled->notify_all();
    // The turn's holder waits in the transport, not on its condition
    // variable. A holder that takes the turn after this looks at its
    // transaction before it reads.
    if (reading) transport_.interrupt(lane);
}

bool TransactionTable::settled(Transaction& transaction) {
    Shard& shard = shardOf(transaction.peer_);
    const std::lock_guard<std::mutex> lock(shard.mutex);
    return settledLocked(transaction);
}

void TransactionTable::joinLineLocked(Shard& shard, Transaction& transaction) {
    shard.waiting[transaction.lane_].join(transaction);
    ++turns_[transaction.lane_].waitingSessions;
}

void TransactionTable::leaveLineLocked(Shard& shard, Transaction& transaction) {
    if (!transaction.waitingLinks_.inLine) return;
    shard.waiting[transaction.lane_].leave(transaction);
    --turns_[transaction.lane_].waitingSessions;
}

bool TransactionTable::takeFreeTurn(Transaction& transaction) {
    bool taken = false;
    if (!turns_[transaction.lane_].taken.compare_exchange_strong(taken, true)) return false;
    // Nobody hands over a turn that is taken, so the session is still in
    // its line.
    Shard& shard = shardOf(transaction.peer_);
    const std::lock_guard<std::mutex> lock(shard.mutex);
    leaveLineLocked(shard, transaction);
    transaction.holdsTurn_ = true;
    return true;
}

bool TransactionTable::waitForAnswerOrTurn(Transaction& transaction, std::chrono::steady_clock::time_point deadline) {
    {
        Shard& shard = shardOf(transaction.peer_);
        std::unique_lock<std::mutex> lock(shard.mutex);
        transaction.settled_->wait_until(
            lock, deadline, [&] { return settledLocked(transaction) || transaction.holdsTurn_; });
        if (!transaction.holdsTurn_) {
            leaveLineLocked(shard, transaction);
            return false;
        }
        if (!settledLocked(transaction) && std::chrono::steady_clock::now() < deadline) return true;
    }
    passTurn(transaction);
    return false;
}

void TransactionTable::readFor(Transaction& holder, std::chrono::steady_clock::time_point deadline) {
    // Larger than any BACnet/IP datagram (1476 octets of APDU plus
    // headers); a longer one arrives cut and fails its BVLC length check.
    std::array<std::uint8_t, 2048> buffer;
    const bacnet::MutableBytes into{buffer.data(), buffer.size()};
    // Right after a request its answer is rarely in yet, so the first read
    // waits (and takes what is in even when the time is up); after a
    // datagram, the next may already wait, and a look costs less than a
    // wait.
    bool mayBeMore = false;
    while (!settled(holder)) {
        const auto received = transport_.receive(
            holder.lane_, into, mayBeMore ? std::chrono::steady_clock::time_point::min() : deadline);
        if (received) {
            deliver(received->from, bacnet::ConstBytes{buffer.data(), received->size});
            mayBeMore = true;
        } else if (!mayBeMore && std::chrono::steady_clock::now() >= deadline) {
            return;
        } else {
            mayBeMore = false;
        }
    }
}

void TransactionTable::passTurn(Transaction& holder) {
    Shard& own = shardOf(holder.peer_);
    {
        const std::lock_guard<std::mutex> lock(own.mutex);
        holder.holdsTurn_ = false;
    }
    const std::size_t lane = holder.lane_;
    Turn& turn = turns_[lane];
    turn.taken = false;
    if (turn.waitingSessions == 0) return;
    // From the shard after the holder's, so that every shard's sessions get
    // their turn.
    const std::size_t start = static_cast<std::size_t>(&own - shards_.data()) + 1;
    for (std::size_t k = 0; k < ShardCount; ++k) {
        Shard& shard = shards_[(start + k) % ShardCount];
        std::shared_ptr<std::condition_variable> handedOver;
        {
            const std::lock_guard<std::mutex> lock(shard.mutex);
            if (shard.waiting[lane].empty()) continue;
            bool taken = false;
            // A session that came meanwhile took the turn itself.
            if (!turn.taken.compare_exchange_strong(taken, true)) return;
            Transaction& next = *shard.waiting[lane].first();
            leaveLineLocked(shard, next);
            next.holdsTurn_ = true;
            handedOver = next.settled_;
        }
        handedOver->notify_one();
        return;
    }
}

}  // namespace standin
