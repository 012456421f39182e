// Store and forward: the local SQLite history is the outbox, and one thread
// copies its committed rows, in seq order and in batches, to the central
// PostgreSQL table of standin/history/forwarded_table.h (made when missing,
// brought up to date when of an earlier version). Each batch is one INSERT
// that skips rows the server has, so a batch sent again after a lost
// answer changes nothing;
// after every (re)connection forwarding resumes from the highest seq the
// server holds for this host, which is how an outage or a restart of the
// host loses nothing and sends nothing twice.
//
// The devices never wait for it: a save commits locally and returns; the
// forwarder reads the history through a connection of its own. Nor does a
// stopping host wait for the server: what is not sent within 5 s of the
// stop stays in the outbox for the next start.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "standin/history/history_reader.h"
#include "standin/history/postgres_connection.h"

namespace standin {

struct ForwarderSettings {
    std::string historyPath;
    // A libpq connection URI; printed only through maskedUri.
    std::string uri;
    // The host column of every row this host sends.
    std::string hostName;
    // Rows per INSERT: one round trip carries this many.
    std::size_t batchRows = 500;
    // How often the history is looked at when everything is sent.
    std::chrono::milliseconds idlePause{200};
    // How long after a failure the server is tried again. A server that
    // refuses is tried again after twice as long each time, up to
    // maxRetryPause: what it refuses (the table, a password) is mended by
    // hand, not by the next try.
    std::chrono::milliseconds retryPause{1000};
    std::chrono::milliseconds maxRetryPause{60000};
    // A statement the server has not answered for this long (its table
    // locked by another session) is told once, and its end once.
    std::chrono::milliseconds slowAnswer{60000};
};

class HistoryForwarder {
public:
    // Where the forwarder's lines go (the runner's standard error).
    using Report = std::function<void(const std::string& line)>;

    // Starts forwarding at once; a server that cannot be reached is an
    // outage like any later one.
    HistoryForwarder(ForwarderSettings settings, Report report);
    // Sends what the history holds still, for 5 s at most and only while
    // the server takes the rows, then stops; says how many rows are left
    // for the next start.
    ~HistoryForwarder();

    HistoryForwarder(const HistoryForwarder&) = delete;
    HistoryForwarder& operator=(const HistoryForwarder&) = delete;

    // Rows the server has taken from this forwarder since it started (a
    // row the server had already is not counted). Any thread may read it.
    std::uint64_t forwardedRows() const { return forwardedRows_.load(std::memory_order_relaxed); }

    // Rows of the history up to `lastSavedSeq` (its HistoryStore's
    // lastSeq) that are not known to be on the server: all of them until
    // the server first says how far it holds this host's rows. Any thread
    // may ask; it costs two atomic loads, nothing is read.
    std::uint64_t backlogRows(std::int64_t lastSavedSeq) const;

private:
    class Session;
    // Why forwarding does not go on, as of the latest try: an outage lasts
    // until a batch goes in (or the server is found to hold every row).
    enum class Trouble { none, unreachable, refused };

    void run();
    // Waits `pause`, or less when a stop is asked for.
    void pauseFor(std::chrono::milliseconds pause);
    bool stopRequested();
    // When whatever the forwarder waits for is given up: never until a
    // stop is asked for, then 5 s after that.
    std::chrono::steady_clock::time_point giveUpAt();
    // The answer of one statement, waited for as long as the server takes
    // until giveUpAt().
    PostgresResult awaitStatement(PostgresConnection& server, const std::string& sql,
                                  const std::vector<PostgresValue>& values);

    // Tells a failure unless it was told in this outage already; returns
    // the pause before the next try.
    std::chrono::milliseconds reportFailure(const PostgresError& error);
    void reportRecovery(std::int64_t resumeAfter);
    void reportStop(HistoryReader* reader, const std::string& why);
    void warnIfServerAhead(std::int64_t serverSeq, std::int64_t localSeq);
    void tell(const std::string& what);

    const ForwarderSettings settings_;
    const Report report_;
    std::atomic<std::uint64_t> forwardedRows_{0};
    // The highest seq the server is known to hold for this host; only the
    // forwarder's thread writes it.
    std::atomic<std::int64_t> serverSeq_{0};

    // Only the forwarder's thread reads and writes these.
    Trouble trouble_ = Trouble::none;
    std::chrono::steady_clock::time_point troubleSince_;
    bool toldUnreachable_ = false;
    std::string toldRefusal_;
    std::chrono::milliseconds refusedPause_;
    bool warnedAhead_ = false;
    std::optional<std::chrono::steady_clock::time_point> drainUntil_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;  // guarded by mutex_

    std::thread thread_;
};

// The machine's host name, the default of --host-name.
std::string machineHostName();

}  // namespace standin
