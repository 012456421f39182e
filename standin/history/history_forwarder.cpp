#include "standin/history/history_forwarder.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>

#include "standin/history/connection_uri.h"
#include "standin/history/history_reader.h"
#include "standin/history/history_store.h"
#include "standin/history/postgres_connection.h"

namespace standin {
namespace {

// The table as every host of a site writes it; the first host to connect
// creates it.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS history(host TEXT, seq BIGINT, data_id BIGINT, saved_at TIMESTAMPTZ,"
    " record BYTEA, PRIMARY KEY (host, seq))";
// Two hosts creating the missing table at once: one of them loses the race
// on the catalogue's unique keys, and the table is there all the same.
constexpr const char* kUniqueViolation = "23505";
constexpr const char* kDuplicateTable = "42P07";

constexpr const char* kLastSeq = "SELECT coalesce(max(seq), 0) FROM history WHERE host = $1";

// A stopping host sends what is left for this long at most; the rest stays
// in the outbox for the next start.
constexpr std::chrono::seconds kDrainLimit{5};

constexpr std::size_t kColumns = 5;

// One row of placeholders per history row, $1 being the host: only the
// number of rows shapes the text.
std::string insertSql(std::size_t rows) {
    std::string sql = "INSERT INTO history(host, seq, data_id, saved_at, record) VALUES ";
    for (std::size_t row = 0; row < rows; ++row) {
        const std::size_t first = 2 + row * (kColumns - 1);
        sql += (row == 0 ? "($1" : ",($1");
        for (std::size_t column = 0; column < kColumns - 1; ++column) {
            sql += ",$" + std::to_string(first + column);
        }
        sql += ")";
    }
    return sql + " ON CONFLICT (host, seq) DO NOTHING";
}

// The history keeps local time without its zone; the server gets the
// offset this machine had at that time, so hosts in different zones agree
// on the instant. A text that is no time is sent as NULL.
PostgresValue savedAtWithOffset(const std::string& localTime) {
    std::tm fields{};
    char end;
    if (std::sscanf(localTime.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &fields.tm_year, &fields.tm_mon,
                    &fields.tm_mday, &fields.tm_hour, &fields.tm_min, &fields.tm_sec, &end) != 6) {
        return PostgresValue::null();
    }
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    fields.tm_isdst = -1;
    const std::time_t instant = std::mktime(&fields);
    std::tm local{};
    if (instant == static_cast<std::time_t>(-1) || localtime_r(&instant, &local) == nullptr) {
        return PostgresValue::null();
    }
    const long offset = local.tm_gmtoff;
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    char zone[40];
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return PostgresValue::text(localTime + zone);
}

}  // namespace

// One connection to the server, ready to take rows.
class HistoryForwarder::Session {
public:
    explicit Session(const ForwarderSettings& settings) : server_(settings.uri), host_(settings.hostName) {
        try {
            server_.execute(kCreateTable);
        } catch (const PostgresError& error) {
            if (error.sqlState() != kUniqueViolation && error.sqlState() != kDuplicateTable) {
                throw;
            }
        }
        const PostgresResult last = server_.execute(kLastSeq, {PostgresValue::text(host_)});
        lastSeq_ = std::stoll(last.rows.at(0).at(0));
    }

    // The highest seq the server holds for this host.
    std::int64_t lastSeq() const { return lastSeq_; }

    // Sends `rows` (in seq order, all above lastSeq) in one statement; the
    // number the server did not have yet.
    std::uint64_t send(const std::vector<HistoryRow>& rows) {
        std::vector<PostgresValue> values = {PostgresValue::text(host_)};
        values.reserve(1 + rows.size() * (kColumns - 1));
        for (const HistoryRow& row : rows) {
            values.push_back(PostgresValue::text(std::to_string(row.seq)));
            values.push_back(PostgresValue::text(std::to_string(row.dataId)));
            values.push_back(savedAtWithOffset(row.savedAt));
            values.push_back(PostgresValue::binary(row.record));
        }
        const PostgresResult result = server_.execute(insertSql(rows.size()), values);
        lastSeq_ = rows.back().seq;
        return result.affectedRows;
    }

private:
    PostgresConnection server_;
    const std::string host_;
    std::int64_t lastSeq_ = 0;
};

HistoryForwarder::HistoryForwarder(ForwarderSettings settings, Report report)
    : settings_(std::move(settings)), report_(std::move(report)), thread_([this] { run(); }) {}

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

void HistoryForwarder::run() {
    std::unique_ptr<HistoryReader> reader;
    std::unique_ptr<Session> session;
    // Set once a stop is asked for: from then on the rows left go to a
    // server that is there now, for a while, and nothing is waited for.
    std::optional<std::chrono::steady_clock::time_point> drainUntil;
    bool readFailed = false;
    for (;;) {
        if (!drainUntil && stopRequested()) {
            drainUntil = std::chrono::steady_clock::now() + kDrainLimit;
        }
        const bool stopping = drainUntil.has_value();
        if (stopping && (!session || std::chrono::steady_clock::now() >= *drainUntil)) {
            return;
        }
        try {
            if (!reader) {
                reader = std::make_unique<HistoryReader>(settings_.historyPath);
                readFailed = false;
            }
            if (!session) {
                session = std::make_unique<Session>(settings_);
                reportRecovery(session->lastSeq());
                warnIfServerAhead(session->lastSeq(), reader->lastSeq());
            }
            const std::vector<HistoryRow> rows = reader->rowsAfter(session->lastSeq(), settings_.batchRows);
            if (rows.empty()) {
                if (stopping) {
                    return;
                }
                pauseFor(settings_.idlePause);
                continue;
            }
            forwardedRows_.fetch_add(session->send(rows), std::memory_order_relaxed);
        } catch (const PostgresError& error) {
            session.reset();
            reportOutage(hideSecrets(error.what(), settings_.uri));
            if (!stopping) {
                pauseFor(settings_.retryPause);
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

void HistoryForwarder::warnIfServerAhead(std::int64_t serverSeq, std::int64_t localSeq) {
    // Another host of the same name, or this host with a new history: the
    // rows up to the server's seq would be taken as sent and never go.
    if (serverSeq <= localSeq || warnedAhead_) {
        return;
    }
    warnedAhead_ = true;
    report_("forwarding to " + maskedUri(settings_.uri) + ": the server holds rows of host \"" +
            settings_.hostName + "\" up to seq " + std::to_string(serverSeq) +
            ", beyond this history's last row (seq " + std::to_string(localSeq) +
            "): rows saved here up to seq " + std::to_string(serverSeq) +
            " will not be sent; give this host or this history a --host-name of its own");
}

void HistoryForwarder::reportOutage(const std::string& reason) {
    if (inOutage_) {
        return;
    }
    inOutage_ = true;
    outageSince_ = std::chrono::steady_clock::now();
    report_("forwarding to " + maskedUri(settings_.uri) +
            ": server unreachable, rows wait in the local history: " + reason);
}

void HistoryForwarder::reportRecovery(std::int64_t resumeAfter) {
    if (!inOutage_) {
        return;
    }
    inOutage_ = false;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - outageSince_)
            .count();
    report_("forwarding to " + maskedUri(settings_.uri) + ": server reachable again after " +
            std::to_string(seconds) + " s; sending from seq " + std::to_string(resumeAfter + 1));
}

std::string machineHostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    return name;
}

}  // namespace standin
