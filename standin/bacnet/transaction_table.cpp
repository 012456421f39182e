#include "standin/bacnet/transaction_table.h"

#include "standin/bacnet/datagram.h"

namespace standin {

namespace {

constexpr int InvokeIdCount = 256;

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
    std::uint8_t& next = shard.nextInvokeId[peerKey(peer)];
    for (int tried = 0; tried < InvokeIdCount; ++tried) {
        const std::uint8_t invokeId = next++;
        if (shard.inFlight.emplace(transactionKey(peer, invokeId), &transaction).second) {
            transaction.read_ = OutstandingRead{invokeId, request};
            transaction.inFlight_ = true;
            transaction.cancelled_ = false;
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
    {
        const std::lock_guard<std::mutex> lock(shard.mutex);
        if (!transaction.inFlight_) return std::nullopt;
        transaction.turnHandedOver_ = false;
    }
    if (takeTurnOrWait(transaction) || keepsHandedTurn(transaction, deadline)) {
        readFor(transaction, deadline);
        passTurn();
    }
    const std::lock_guard<std::mutex> lock(shard.mutex);
    std::optional<ReadOutcome> outcome = transaction.cancelled_ ? std::nullopt : transaction.outcome_;
    endLocked(shard, transaction);
    return outcome;
}

void TransactionTable::cancel(Transaction& transaction) {
    std::shared_ptr<std::condition_variable> settled;
    {
        Shard& shard = shardOf(transaction.peer_);
        const std::lock_guard<std::mutex> lock(shard.mutex);
        transaction.cancelled_ = true;
        settled = transaction.settled_;
    }
    settled->notify_all();
    // A session reading the socket for everyone waits in the transport, not
    // on its condition variable.
    const std::lock_guard<std::mutex> lock(turnMutex_);
    if (turnHolder_ == &transaction) transport_.interrupt();
}

bool TransactionTable::settled(Transaction& transaction) {
    Shard& shard = shardOf(transaction.peer_);
    const std::lock_guard<std::mutex> lock(shard.mutex);
    return settledLocked(transaction);
}

bool TransactionTable::takeTurnOrWait(Transaction& transaction) {
    const std::lock_guard<std::mutex> lock(turnMutex_);
    if (turnHolder_ == nullptr) {
        turnHolder_ = &transaction;
        return true;
    }
    waiting_.join(transaction);
    return false;
}

bool TransactionTable::keepsHandedTurn(Transaction& transaction, std::chrono::steady_clock::time_point deadline) {
    {
        Shard& shard = shardOf(transaction.peer_);
        std::unique_lock<std::mutex> lock(shard.mutex);
        transaction.settled_->wait_until(
            lock, deadline, [&] { return settledLocked(transaction) || transaction.turnHandedOver_; });
    }
    std::unique_lock<std::mutex> lock(turnMutex_);
    if (turnHolder_ != &transaction) {
        waiting_.leave(transaction);
        return false;
    }
    if (!settled(transaction) && std::chrono::steady_clock::now() < deadline) return true;
    lock.unlock();
    passTurn();
    return false;
}

void TransactionTable::readFor(Transaction& holder, std::chrono::steady_clock::time_point deadline) {
    // Larger than any BACnet/IP datagram (1476 octets of APDU plus
    // headers); a longer one arrives cut and fails its BVLC length check.
    std::array<std::uint8_t, 2048> buffer;
    // An answer already in is read even when the time is up.
    bool firstRead = true;
    while (!settled(holder)) {
        if (!firstRead && std::chrono::steady_clock::now() >= deadline) return;
        firstRead = false;
        const auto received = transport_.receive(bacnet::MutableBytes{buffer.data(), buffer.size()}, deadline);
        if (received) deliver(received->from, bacnet::ConstBytes{buffer.data(), received->size});
    }
}

void TransactionTable::passTurn() {
    std::shared_ptr<std::condition_variable> handedOver;
    {
        const std::lock_guard<std::mutex> turnLock(turnMutex_);
        Transaction* next = waiting_.takeFirst();
        turnHolder_ = next;
        if (next == nullptr) return;
        Shard& shard = shardOf(next->peer_);
        const std::lock_guard<std::mutex> lock(shard.mutex);
        next->turnHandedOver_ = true;
        handedOver = next->settled_;
    }
    // Woken after both locks are let go, like an answer's session; the next
    // session takes the turn's lock before it can leave, and this share
    // keeps its condition variable alive until then.
    handedOver->notify_one();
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
        auto outcome = checkReply(transaction.read_, apdu);
        if (!outcome) return;
        transaction.outcome_ = outcome;
        settled = transaction.settled_;
    }
    settled->notify_all();
}

void WaitingLine::join(Transaction& transaction) {
    transaction.previousWaiting_ = last_;
    transaction.nextWaiting_ = nullptr;
    (last_ != nullptr ? last_->nextWaiting_ : first_) = &transaction;
    last_ = &transaction;
    transaction.waitingInLine_ = true;
}

void WaitingLine::leave(Transaction& transaction) {
    if (!transaction.waitingInLine_) return;
    (transaction.previousWaiting_ != nullptr ? transaction.previousWaiting_->nextWaiting_ : first_) =
        transaction.nextWaiting_;
    (transaction.nextWaiting_ != nullptr ? transaction.nextWaiting_->previousWaiting_ : last_) =
        transaction.previousWaiting_;
    transaction.previousWaiting_ = transaction.nextWaiting_ = nullptr;
    transaction.waitingInLine_ = false;
}

Transaction* WaitingLine::takeFirst() {
    Transaction* first = first_;
    if (first != nullptr) leave(*first);
    return first;
}

TransactionTable::Shard& TransactionTable::shardOf(const Ipv4Endpoint& peer) {
    // Fibonacci hashing: peers that differ only in the port's low bits
    // still land in different shards.
    constexpr std::uint64_t Multiplier = 0x9E3779B97F4A7C15ULL;
    return shards_[(peerKey(peer) * Multiplier) >> (64 - ShardBits)];
}

void TransactionTable::endLocked(Shard& shard, Transaction& transaction) {
    if (!transaction.inFlight_) return;
    shard.inFlight.erase(transactionKey(transaction.peer_, transaction.read_.invokeId));
    transaction.inFlight_ = false;
}

}  // namespace standin
