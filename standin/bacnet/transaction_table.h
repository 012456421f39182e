// The confirmed requests in flight on the host's shared port, found by
// peer and invoke ID when their answers come in. Invoke IDs count per peer
// (address and port) modulo 256 for the life of the client and skip those
// still in flight, so a late answer to an old request never lands on a
// new one.
//
// Nobody reads the socket for the sessions: the waiting session that holds
// the reading turn reads the transport and routes every datagram to the
// transaction it answers, its own included. A lone device thus gets its
// answer from the kernel with no thread in between. When the holder's own
// wait ends it hands the turn to a session still waiting, the one that has
// waited longest in the next shard that has any. A transport with several
// lanes has a turn per lane, and a session waits for the turn of the lane
// its answer comes in on, so that as many sessions read at once.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "standin/bacnet/bytes.h"
#include "standin/bacnet/datagram_transport.h"
#include "standin/bacnet/ipv4_endpoint.h"
#include "standin/bacnet/read_property.h"
#include "standin/bacnet/reply_check.h"
#include "standin/bacnet/waiting_line.h"

namespace standin {

// One session's request slot, to one peer for its whole life. Its other
// fields belong to the table: they are read and written only under the
// lock of the peer's shard.
class Transaction {
public:
    explicit Transaction(const Ipv4Endpoint& peer) : peer_(peer) {}

private:
    friend class TransactionTable;
    friend class WaitingLine;

    const Ipv4Endpoint peer_;
    OutstandingRead read_;
    bool inFlight_ = false;
    bool cancelled_ = false;
    std::optional<ReadOutcome> outcome_;
    // Whether its session holds the reading turn, taken itself or handed
    // over while it waited.
    bool holdsTurn_ = false;
    // The transport's lane its answer comes in on, set with its invoke ID.
    std::size_t lane_ = 0;
    WaitingLinks waitingLinks_;
    // Signalled after the lock is let go, so that the woken session does
    // not run straight into it; by then that session may have seen its
    // answer and be gone, so the signaller holds a share of it.
    std::shared_ptr<std::condition_variable> settled_ = std::make_shared<std::condition_variable>();
};

class TransactionTable {
public:
    // Answers are read from `transport`, which outlives the table.
    explicit TransactionTable(DatagramTransport& transport);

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

private:
    // The requests to one peer all live in one shard, where its invoke IDs
    // are counted and looked up and its sessions wait, a line per lane; the
    // devices of other peers, and the answers from them, take other locks.
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::uint64_t, Transaction*> inFlight;
        std::unordered_map<std::uint64_t, std::uint8_t> nextInvokeId;
        std::vector<WaitingLine> waiting;
    };
    // A lane's reading turn, taken and given without a global lock: a
    // session joins its shard's line before it tries to take the turn, and
    // a holder lets go of the turn before it looks at the lines, so a
    // session is either seen waiting or sees the turn free.
    struct Turn {
        std::atomic<bool> taken{false};
        std::atomic<std::size_t> waitingSessions{0};
    };
    static constexpr unsigned ShardBits = 6;
    static constexpr std::size_t ShardCount = std::size_t{1} << ShardBits;

    Shard& shardOf(const Ipv4Endpoint& peer);
    static void endLocked(Shard& shard, Transaction& transaction);
    static bool settledLocked(const Transaction& transaction) {
        return transaction.outcome_.has_value() || transaction.cancelled_;
    }
    bool settled(Transaction& transaction);

    void joinLineLocked(Shard& shard, Transaction& transaction);
    void leaveLineLocked(Shard& shard, Transaction& transaction);
    // Takes the turn when nobody holds it.
    bool takeFreeTurn(Transaction& transaction);
    // Waits for the answer or the turn: true when the session holds the
    // turn now and still waits for its answer; a turn it cannot use goes on.
    bool waitForAnswerOrTurn(Transaction& transaction, std::chrono::steady_clock::time_point deadline);
    // Reads and routes datagrams until the holder's own transaction is
    // settled or its deadline passes.
    void readFor(Transaction& holder, std::chrono::steady_clock::time_point deadline);
    // Gives up the holder's turn, to a waiting session if there is one.
    void passTurn(Transaction& holder);

    // Hands a received datagram to the transaction it answers, if any;
    // anything else is dropped.
    void deliver(const Ipv4Endpoint& from, bacnet::ConstBytes datagram) noexcept;

    DatagramTransport& transport_;
    std::array<Shard, ShardCount> shards_;
    const std::unique_ptr<Turn[]> turns_;
};

}  // namespace standin
