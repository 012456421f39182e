// The confirmed requests in flight on the host's shared socket, found by
// peer and invoke ID when their answers come in. Invoke IDs count per peer
// (address and port) modulo 256 for the life of the client and skip those
// still in flight, so a late answer to an old request never lands on a
// new one.
//
// Nobody reads the socket for the sessions: one waiting session at a time
// holds the reading turn, reads the transport and routes every datagram to
// the transaction it answers, its own included. A lone device thus gets
// its answer from the kernel with no thread in between; when the turn's
// holder has its own answer, or its time is up, it hands the turn to a
// session still waiting.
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
#include "standin/bacnet/datagram_transport.h"
#include "standin/bacnet/ipv4_endpoint.h"
#include "standin/bacnet/read_property.h"
#include "standin/bacnet/reply_check.h"

namespace standin {

// One session's request slot, to one peer for its whole life. Its other
// fields belong to the table: they are read and written only under the
// lock of the peer's shard, and the links of the waiting line under the
// turn's lock.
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
    // Set when the reading turn is handed to this transaction's session.
    bool turnHandedOver_ = false;
    // Signalled after the lock is let go, so that the woken session does
    // not run straight into it; by then that session may have seen its
    // answer and be gone, so the signaller holds a share of it.
    std::shared_ptr<std::condition_variable> settled_ = std::make_shared<std::condition_variable>();
    // The sessions waiting for the reading turn, first come first served.
    Transaction* previousWaiting_ = nullptr;
    Transaction* nextWaiting_ = nullptr;
    bool waitingInLine_ = false;
};

// The sessions that wait while another one holds the reading turn: a list
// through the transactions themselves, so joining and leaving it cost no
// allocation and no search however many devices wait.
class WaitingLine {
public:
    void join(Transaction& transaction);
    void leave(Transaction& transaction);
    // The session that has waited longest, out of the line; null when empty.
    Transaction* takeFirst();

private:
    Transaction* first_ = nullptr;
    Transaction* last_ = nullptr;
};

class TransactionTable {
public:
    // Answers are read from `transport`, which outlives the table.
    explicit TransactionTable(DatagramTransport& transport) : transport_(transport) {}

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
    static bool settledLocked(const Transaction& transaction) {
        return transaction.outcome_.has_value() || transaction.cancelled_;
    }
    bool settled(Transaction& transaction);

    // Takes the reading turn when nobody holds it (true), or joins the
    // sessions waiting for it.
    bool takeTurnOrWait(Transaction& transaction);
    // Called by a waiting session once it woke: true when it holds the
    // turn now and still waits for its answer; a turn it cannot use goes on
    // to the next session.
    bool keepsHandedTurn(Transaction& transaction, std::chrono::steady_clock::time_point deadline);
    // Reads and routes datagrams until the holder's own transaction is
    // settled or its deadline passes.
    void readFor(Transaction& holder, std::chrono::steady_clock::time_point deadline);
    // Gives the holder's turn to the session that has waited longest, if
    // any, and wakes it.
    void passTurn();

    // Hands a received datagram to the transaction it answers, if any;
    // anything else is dropped.
    void deliver(const Ipv4Endpoint& from, bacnet::ConstBytes datagram) noexcept;

    DatagramTransport& transport_;
    std::array<Shard, ShardCount> shards_;
    // Lock order: the turn's lock, then a shard's.
    std::mutex turnMutex_;
    Transaction* turnHolder_ = nullptr;
    WaitingLine waiting_;
};

}  // namespace standin
