// The confirmed requests in flight on the host's shared socket, found by
// peer and invoke ID when their answers come in. Invoke IDs count per peer
// (address and port) modulo 256 for the life of the client and skip those
// still in flight, so a late answer to an old request never lands on a
// new one.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "standin/bacnet/bytes.h"
#include "standin/bacnet/ipv4_endpoint.h"
#include "standin/bacnet/read_property.h"
#include "standin/bacnet/reply_check.h"

namespace standin {

// One session's request slot, to one peer for its whole life. Its other
// fields belong to the table: they are read and written only under the
// lock of the peer's shard.
class Transaction {
public:
    explicit Transaction(const Ipv4Endpoint& peer) : peer_(peer) {}

private:
    friend class TransactionTable;

    const Ipv4Endpoint peer_;
    OutstandingRead read_;
    bool inFlight_ = false;
    bool cancelled_ = false;
    std::optional<ReadOutcome> outcome_;
    // Signalled after the lock is let go, so that the woken session does
    // not run straight into it; by then that session may have seen its
    // answer and be gone, so the signaller holds a share of it.
    std::shared_ptr<std::condition_variable> settled_ = std::make_shared<std::condition_variable>();
};

class TransactionTable {
public:
    // Puts `transaction` in flight to its peer with a fresh invoke ID,
    // dropping whatever it waited for before; nothing when all 256 IDs of
    // that peer are in flight.
    std::optional<std::uint8_t> begin(Transaction& transaction, const bacnet::ReadPropertyRequest& request);

    // Takes `transaction` out of flight; an answer arriving later is dropped.
    void end(Transaction& transaction);

    // Waits until the answer is in, `deadline` passes or cancel() is called,
    // then ends the transaction. The outcome, or nothing when none came.
    std::optional<ReadOutcome> await(Transaction& transaction, std::chrono::steady_clock::time_point deadline);

    // Wakes a waiting await() at once, with nothing.
    void cancel(Transaction& transaction);

    // Hands a received datagram to the transaction it answers, if any;
    // anything else is dropped. Called by the receive thread.
    void deliver(const Ipv4Endpoint& from, bacnet::ConstBytes datagram) noexcept;

private:
    // The requests to one peer all live in one shard, where its invoke IDs
    // are counted and looked up; the devices of other peers, and the
    // answers from them, take other locks.
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::uint64_t, Transaction*> inFlight;
        std::unordered_map<std::uint64_t, std::uint8_t> nextInvokeId;
    };
    static constexpr unsigned ShardBits = 6;
    static constexpr std::size_t ShardCount = std::size_t{1} << ShardBits;

    Shard& shardOf(const Ipv4Endpoint& peer);
    static void endLocked(Shard& shard, Transaction& transaction);

    std::array<Shard, ShardCount> shards_;
};

}  // namespace standin
