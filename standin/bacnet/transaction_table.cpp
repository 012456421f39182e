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

std::optional<std::uint8_t> TransactionTable::begin(Transaction& transaction, const Ipv4Endpoint& peer,
                                                    const bacnet::ReadPropertyRequest& request) {
    const std::lock_guard<std::mutex> lock(mutex_);
    endLocked(transaction);
    std::uint8_t& next = nextInvokeId_[peerKey(peer)];
    for (int tried = 0; tried < InvokeIdCount; ++tried) {
        const std::uint8_t invokeId = next++;
        if (inFlight_.emplace(transactionKey(peer, invokeId), &transaction).second) {
            transaction.peer_ = peer;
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
    const std::lock_guard<std::mutex> lock(mutex_);
    endLocked(transaction);
}

std::optional<ReadOutcome> TransactionTable::await(Transaction& transaction,
                                                   std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!transaction.inFlight_) return std::nullopt;
    transaction.settled_.wait_until(lock, deadline,
                                    [&] { return transaction.outcome_.has_value() || transaction.cancelled_; });
    std::optional<ReadOutcome> outcome = transaction.cancelled_ ? std::nullopt : transaction.outcome_;
    endLocked(transaction);
    return outcome;
}

void TransactionTable::cancel(Transaction& transaction) {
    const std::lock_guard<std::mutex> lock(mutex_);
    transaction.cancelled_ = true;
    transaction.settled_.notify_all();
}

void TransactionTable::deliver(const Ipv4Endpoint& from, bacnet::ConstBytes datagram) noexcept {
    const auto decoded = bacnet::decodeDatagram(datagram);
    if (!decoded) return;
    const bacnet::Apdu& apdu = decoded.value().apdu;
    const auto invokeId = answeredInvokeId(apdu);
    if (!invokeId) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = inFlight_.find(transactionKey(from, *invokeId));
    if (found == inFlight_.end()) return;
    Transaction& transaction = *found->second;
    // The first genuine answer counts; a duplicate changes nothing.
    if (transaction.outcome_) return;
    auto outcome = checkReply(transaction.read_, apdu);
    if (!outcome) return;
    transaction.outcome_ = outcome;
    transaction.settled_.notify_all();
}

void TransactionTable::endLocked(Transaction& transaction) {
    if (!transaction.inFlight_) return;
    inFlight_.erase(transactionKey(transaction.peer_, transaction.read_.invokeId));
    transaction.inFlight_ = false;
}

}  // namespace standin
