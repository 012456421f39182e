// The confirmed requests in flight on the host's shared port, and how an
// answer reaches the session that waits for it. Invoke IDs count per peer
// (address and port) modulo 256 for the life of the client and skip those
// still in flight, so a late answer to an old request never lands on a
// new one.
//
// The concurrency protocol, all of it:
// - Threads: each session's own thread (begin, await, end), the
//   transport's receiving threads (deliver), and any thread (close).
// - Every peer belongs to one of 64 shards. A shard's mutex guards its
//   maps and, of the transactions to its peers, `read_`, `inFlight_` and
//   every write of `outcome`.
// - A transaction is in its shard's `inFlight` map exactly while
//   `inFlight_` is set. deliver() takes it out of the map, writes its
//   outcome and raises `settled`, all under the shard's lock; begin()
//   lowers `settled` and resets the outcome under the same lock. So an
//   answer lands only on the request it answers (a late one no longer
//   finds it), the first genuine answer counts and a duplicate finds
//   nothing.
// - The session reads `outcome` without a lock, and only once its wait
//   has seen `settled` raised by deliver(): the flag orders the write
//   before the read, and nothing writes it again before the session's
//   next begin().
// - `closed` is atomic, set by close() before it raises `settled`;
//   begin() lowers `settled` before it reads `closed`, so a close() that
//   begin() does not see still ends the wait that follows. A wait that
//   finds `closed` set never reads `outcome`.
// - deliver() wakes the session after letting go of the shard's lock, so
//   that the woken session does not run straight into it. By then that
//   session may have seen its answer and be gone: deliver() holds a share
//   of the settlement for the wake-up.
// - Lock order: one shard lock at a time, never a second, nothing else
//   locked under it; the session sleeps holding no lock.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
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
#include "standin/bacnet/waitable_flag.h"

namespace standin {

// One session's request slot, to one peer for its whole life.
class Transaction {
public:
    explicit Transaction(const Ipv4Endpoint& peer) : peer_(peer) {}

private:
    friend class TransactionTable;

    // How a request ends, handed from a receiving thread (or close()) to
    // the waiting session; shared so that the wake-up outlives the session.
    struct Settlement {
        WaitableFlag settled;
        std::optional<ReadOutcome> outcome;
        std::atomic<bool> closed{false};
    };

    const Ipv4Endpoint peer_;
    // Under the peer's shard lock: the request waiting, and whether it is
    // in the shard's map.
    OutstandingRead read_;
    bool inFlight_ = false;
    const std::shared_ptr<Settlement> settlement_ = std::make_shared<Settlement>();
};

class TransactionTable {
public:
    // Puts `transaction` in flight to its peer with a fresh invoke ID,
    // dropping whatever it waited for before; nothing when all 256 IDs of
    // that peer are in flight, or when the transaction is closed.
    std::optional<std::uint8_t> begin(Transaction& transaction, const bacnet::ReadPropertyRequest& request);

    // Takes `transaction` out of flight; an answer arriving later is dropped.
    void end(Transaction& transaction);

    // Waits until the answer to the request begun is in, `deadline` passes
    // or the transaction is closed, then ends it. The outcome, or nothing
    // when none came.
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
