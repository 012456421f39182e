// The confirmed requests in flight on the host's shared port, and how an
// answer reaches the session that waits for it. Invoke IDs count per peer
// (address and port) modulo 256 for the life of the client and skip those
// still in flight, so a late answer to an old request never lands on a
// new one.
//
// The concurrency protocol, all of it:
// - Threads: each session's own thread (begin, await, end), the
//   transport's receiving threads (deliver), and any thread (cancel).
// - Every peer belongs to one of 64 shards. A shard's mutex guards its
//   maps and every field of the transactions to its peers except the two
//   that never change (`peer_`, the pointer `settled_`). Nothing is read
//   or written outside that lock; there are no atomics.
// - A transaction is in its shard's `inFlight` map exactly while
//   `inFlight_` is set, so deliver() only ever finds a live transaction:
//   its session takes it out (end, await, its destructor) under the lock.
// - deliver() sets `outcome_` once, under the lock, then signals
//   `settled_` after letting go of the lock, so that the woken session
//   does not run straight into it. By then that session may have seen its
//   answer and be gone: deliver() holds a share of the condition variable
//   for the signal. A wait cannot miss the signal, since await() checks
//   `outcome_` and `closed_` under the lock before it sleeps.
// - Lock order: one shard lock at a time, never a second; nothing else is
//   locked under it but the condition variable's wait.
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

// One session's request slot, to one peer for its whole life.
class Transaction {
public:
    explicit Transaction(const Ipv4Endpoint& peer) : peer_(peer) {}

private:
    friend class TransactionTable;

    const Ipv4Endpoint peer_;
    // Under the peer's shard lock: the request waiting, whether it is in
    // the shard's map, its answer once in, and whether the session closed.
    OutstandingRead read_;
    bool inFlight_ = false;
    std::optional<ReadOutcome> outcome_;
    bool closed_ = false;
    const std::shared_ptr<std::condition_variable> settled_ = std::make_shared<std::condition_variable>();
};

class TransactionTable {
public:
    // Puts `transaction` in flight to its peer with a fresh invoke ID,
    // dropping whatever it waited for before; nothing when all 256 IDs of
    // that peer are in flight, or when the transaction is closed.
    std::optional<std::uint8_t> begin(Transaction& transaction, const bacnet::ReadPropertyRequest& request);

    // Takes `transaction` out of flight; an answer arriving later is dropped.
    void end(Transaction& transaction);

    // Waits until the answer is in, `deadline` passes or the transaction is
    // closed, then ends it. The outcome, or nothing when none came.
    std::optional<ReadOutcome> await(Transaction& transaction,
                                     std::chrono::steady_clock::time_point deadline);

    // Ends a wait in await() at once, with nothing, and refuses every later
    // request of `transaction`: its session is going away.
    void close(Transaction& transaction);
    // Whether close() was called; once it was, it stays so.
    bool closed(Transaction& transaction);

    // Hands a received datagram to the transaction it answers, if any;
    // anything else is dropped. From the transport's receiving threads.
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
    static constexpr unsigned kShardBits = 6;
    static constexpr std::size_t kShardCount = std::size_t{1} << kShardBits;

    Shard& shardOf(const Ipv4Endpoint& peer);
    static void endLocked(Shard& shard, Transaction& transaction);

    std::array<Shard, kShardCount> shards_;
};

}  // namespace standin
