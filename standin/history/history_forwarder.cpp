#include "standin/history/history_forwarder.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "standin/history/connection_uri.h"
#include "standin/history/forwarded_table.h"
#include "standin/history/history_store.h"
#include "standin/time/local_time.h"

namespace standin {
namespace {

// Two hosts making the missing table, or its index, at once: one of them
// loses the race on the catalogue's unique keys, and what it made is there
// all the same.
constexpr const char* kUniqueViolation = "23505";
constexpr const char* kDuplicateTable = "42P07";

constexpr const char* kLastSeq = "SELECT coalesce(max(seq), 0) FROM history WHERE host = $1";

// A stopping host sends what is left for this long at most; the rest stays
// in the outbox for the next start.
constexpr std::chrono::seconds kDrainLimit{5};
const std::string kDrainTimeUp =
    "the server did not take the rows within " + std::to_string(kDrainLimit.count()) + " s of the stop";
// How often a wait for the server looks whether a stop has been asked for.
constexpr std::chrono::milliseconds kStopCheck{100};

using Clock = std::chrono::steady_clock;

// The drain's time is up with a statement still unanswered.
struct DrainTimeUp {};

long long wholeSeconds(Clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::seconds>(duration).count();
}

// The reader gives each row's saved_at with its offset, so hosts in
// different zones agree on the instant; a text that is no time is sent as
// NULL, not left to the server to guess.
PostgresValue savedAtWithOffset(const std::string& savedAt) {
    const std::optional<std::string> instant = withUtcOffset(savedAt);
    return instant ? PostgresValue::text(*instant) : PostgresValue::null();
}

}  // namespace

// One connection to the server, ready to take rows.
class HistoryForwarder::Session {
public:
    explicit Session(HistoryForwarder& forwarder)
        : forwarder_(forwarder), server_(forwarder.settings_.uri, forwarder.giveUpAt()) {
        // The first host to connect makes the table; a table of an
        // earlier version is brought up to this one's.
        runSchemaStatement(createForwardedTableSql());
        const PostgresResult gaps = forwarder_.awaitStatement(server_, forwardedTableGapsSql(), {});
        if (gaps.rows.at(0).at(0) == "t") {
            runSchemaStatement(addPointColumnsSql());
        }
        if (gaps.rows.at(0).at(1) == "t") {
            runSchemaStatement(createTrendIndexSql());
        }
        const PostgresResult last = forwarder_.awaitStatement(
            server_, kLastSeq, {PostgresValue::text(forwarder_.settings_.hostName)});
        lastSeq_ = std::stoll(last.rows.at(0).at(0));
    }

    // The highest seq the server holds for this host.
    std::int64_t lastSeq() const { return lastSeq_; }

    // Sends `rows` (in seq order, all above lastSeq) in one statement; the
    // number the server did not have yet.
    std::uint64_t send(const std::vector<HistoryRow>& rows) {
        ForwardedBatch batch(forwarder_.settings_.hostName);
        for (const HistoryRow& row : rows) {
            batch.add(row.seq, row.dataId, savedAtWithOffset(row.savedAt), row.record);
        }
        const PostgresResult result =
            forwarder_.awaitStatement(server_, forwardedInsertSql(), batch.parameters());
        lastSeq_ = rows.back().seq;
        return result.affectedRows;
    }

private:
    void runSchemaStatement(const std::string& sql) {
        try {
            forwarder_.awaitStatement(server_, sql, {});
        } catch (const PostgresError& error) {
            if (error.sqlState() != kUniqueViolation && error.sqlState() != kDuplicateTable) {
                throw;
            }
        }
    }

    HistoryForwarder& forwarder_;
    PostgresConnection server_;
    std::int64_t lastSeq_ = 0;
};

HistoryForwarder::HistoryForwarder(ForwarderSettings settings, Report report)
    : settings_(std::move(settings)),
      report_(std::move(report)),
      refusedPause_(settings_.retryPause),
      thread_([this] { run(); }) {}

HistoryForwarder::~HistoryForwarder() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void HistoryForwarder::pauseFor(std::chrono::milliseconds pause) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_for(lock, pause, [this] { return stopping_; });
}

bool HistoryForwarder::stopRequested() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
}

Clock::time_point HistoryForwarder::giveUpAt() {
    if (!drainUntil_ && stopRequested()) {
        drainUntil_ = Clock::now() + kDrainLimit;
    }
    return drainUntil_.value_or(Clock::time_point::max());
}

PostgresResult HistoryForwarder::awaitStatement(PostgresConnection& server, const std::string& sql,
                                                const std::vector<PostgresValue>& values) {
    server.send(sql, values);
    const Clock::time_point sentAt = Clock::now();
    bool toldSlow = false;
    const auto tellEnd = [&](const std::string& how) {
        if (toldSlow) {
            tell(how + " after " + std::to_string(wholeSeconds(Clock::now() - sentAt)) + " s");
        }
    };
    try {
        for (;;) {
            const Clock::time_point slowAt =
                toldSlow ? Clock::time_point::max() : sentAt + settings_.slowAnswer;
            if (server.awaitAnswer(std::min({Clock::now() + kStopCheck, slowAt, giveUpAt()}))) {
                break;
            }
            const Clock::time_point now = Clock::now();
            if (now >= giveUpAt()) {
                // The statement may well be waiting for a lock that nobody
                // releases soon: the server drops it instead of running it
                // after the host is gone.
                server.cancel();
                tellEnd("stopped waiting for the server's answer");
                throw DrainTimeUp{};
            }
            if (!toldSlow && now >= slowAt) {
                toldSlow = true;
                tell("the server has not answered for " + std::to_string(wholeSeconds(now - sentAt)) +
                     " s (is its table locked by another session?); rows wait in the local history");
            }
        }
    } catch (const PostgresError&) {
        tellEnd("the server's answer failed");
        throw;
    }
    tellEnd("the server answered");
    return server.answer();
}

void HistoryForwarder::run() {
    std::unique_ptr<HistoryReader> reader;
    std::unique_ptr<Session> session;
    bool readFailed = false;
    for (;;) {
        const bool stopping = giveUpAt() != Clock::time_point::max();
        if (stopping && !session) {
            reportStop(reader.get(), trouble_ == Trouble::refused ? "the server refuses the rows"
                                                                  : "the server cannot be reached");
            return;
        }
        if (stopping && Clock::now() >= *drainUntil_) {
            reportStop(reader.get(), kDrainTimeUp);
            return;
        }
        try {
            if (!reader) {
                reader = std::make_unique<HistoryReader>(settings_.historyPath);
                readFailed = false;
            }
            if (!session) {
                session = std::make_unique<Session>(*this);
                serverSeq_.store(session->lastSeq(), std::memory_order_relaxed);
                warnIfServerAhead(session->lastSeq(), reader->lastSeq());
            }
            const std::vector<HistoryRow> rows = reader->rowsAfter(session->lastSeq(), settings_.batchRows);
            if (rows.empty()) {
                reportRecovery(session->lastSeq());
                if (stopping) {
                    return;
                }
                pauseFor(settings_.idlePause);
                continue;
            }
            const std::int64_t resumeAfter = session->lastSeq();
            forwardedRows_.fetch_add(session->send(rows), std::memory_order_relaxed);
            serverSeq_.store(session->lastSeq(), std::memory_order_relaxed);
            reportRecovery(resumeAfter);
        } catch (const DrainTimeUp&) {
            reportStop(reader.get(), kDrainTimeUp);
            return;
        } catch (const PostgresError& error) {
            session.reset();
            const std::chrono::milliseconds pause = reportFailure(error);
            if (!stopping) {
                pauseFor(pause);
            }
        } catch (const HistoryError& error) {
            reader.reset();
            if (!readFailed) {
                report_("forwarding: cannot read the history: " + std::string(error.what()));
                readFailed = true;
            }
            if (!stopping) {
                pauseFor(settings_.retryPause);
            }
        }
    }
}

std::uint64_t HistoryForwarder::backlogRows(std::int64_t lastSavedSeq) const {
    // A history's seqs have no gaps (rows are never deleted), so the rows
    // after the server's seq are the difference; a server ahead of this
    // history (told by warnIfServerAhead) is sent nothing.
    const std::int64_t left = lastSavedSeq - serverSeq_.load(std::memory_order_relaxed);
    return left > 0 ? static_cast<std::uint64_t>(left) : 0;
}

void HistoryForwarder::warnIfServerAhead(std::int64_t serverSeq, std::int64_t localSeq) {
    // Another host of the same name, or this host with a new history: the
    // rows up to the server's seq would be taken as sent and never go.
    if (serverSeq <= localSeq || warnedAhead_) {
        return;
    }
    warnedAhead_ = true;
    tell("the server holds rows of host \"" + settings_.hostName + "\" up to seq " +
         std::to_string(serverSeq) + ", beyond this history's last row (seq " + std::to_string(localSeq) +
         "): rows saved here up to seq " + std::to_string(serverSeq) +
         " will not be sent; give this host or this history a --host-name of its own");
}

std::chrono::milliseconds HistoryForwarder::reportFailure(const PostgresError& error) {
    if (trouble_ == Trouble::none) {
        troubleSince_ = Clock::now();
    }
    const std::string reason = hideSecrets(error.what(), settings_.uri);
    if (error.kind() == PostgresError::Kind::unreachable) {
        if (!toldUnreachable_) {
            toldUnreachable_ = true;
            tell("server unreachable, rows wait in the local history: " + reason);
        }
        trouble_ = Trouble::unreachable;
        return settings_.retryPause;
    }
    // The same refusal again is not news; a different one is (the table
    // mended, and the next thing wrong).
    if (reason != toldRefusal_) {
        toldRefusal_ = reason;
        tell("server refuses to take the rows, they wait in the local history: " + reason);
    }
    trouble_ = Trouble::refused;
    const std::chrono::milliseconds pause = refusedPause_;
    refusedPause_ = std::min(refusedPause_ * 2, settings_.maxRetryPause);
    return pause;
}

void HistoryForwarder::reportRecovery(std::int64_t resumeAfter) {
    if (trouble_ == Trouble::none) {
        return;
    }
    // A server that was gone and then refused for a while (one starting
    // up says no to connections) is back, as much as one that was gone.
    tell(std::string(toldUnreachable_ ? "server reachable again" : "server takes the rows again") +
         " after " + std::to_string(wholeSeconds(Clock::now() - troubleSince_)) + " s; sending from seq " +
         std::to_string(resumeAfter + 1));
    trouble_ = Trouble::none;
    toldUnreachable_ = false;
    toldRefusal_.clear();
    refusedPause_ = settings_.retryPause;
}

void HistoryForwarder::reportStop(HistoryReader* reader, const std::string& why) {
    if (reader == nullptr) {
        return;  // not opened yet, or it could not be read, which was told
    }
    try {
        const std::int64_t left = reader->countAfter(serverSeq_.load(std::memory_order_relaxed));
        if (left > 0) {
            tell("stopping with " + std::to_string(left) + (left == 1 ? " row" : " rows") +
                 " not known to be on the server (" + why +
                 "); the local history keeps what is left and sends it after the next start");
        }
    } catch (const HistoryError& error) {
        report_("forwarding: cannot read the history: " + std::string(error.what()));
    }
}

void HistoryForwarder::tell(const std::string& what) {
    report_("forwarding to " + maskedUri(settings_.uri) + ": " + what);
}

std::string machineHostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    return name;
}

}  // namespace standin
