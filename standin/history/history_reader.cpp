#include "standin/history/history_reader.h"

#include <sqlite3.h>

#include <algorithm>

#include "standin/history/history_store.h"
#include "standin/history/sqlite_statement.h"
#include "standin/time/local_time.h"

namespace standin {
namespace {

// A host checkpointing its log holds the database for a moment; a read
// waits that long before it fails.
constexpr int kBusyTimeoutMs = 5000;

// " AND data_id IN (?first, …)" for the data ids asked for, nothing for
// none. Only the number of placeholders depends on the filter, never a
// value of it.
std::string dataIdTerm(std::size_t dataIds, int first) {
    if (dataIds == 0) {
        return "";
    }
    std::string term = " AND data_id IN (";
    for (std::size_t i = 0; i < dataIds; ++i) {
        term += (i == 0 ? "?" : ",?") + std::to_string(first + static_cast<int>(i));
    }
    return term + ")";
}

// Parameters ?1 after-seq, ?2 limit, ?3 and ?4 the since edge (a wall
// clock text below every saved_at at or after it, and its instant), ?5 and
// ?6 the until edge alike, then the data ids. The text comparisons let most
// rows by without reading their time; the instants decide. The texts are
// written +saved_at so that SQLite walks the device's rows by seq, as the
// rows are asked for, not by saved_at.
std::string selectSql(const HistoryFilter& filter) {
    std::string sql = "SELECT seq, data_id, saved_at, record FROM history WHERE seq > ?1";
    if (filter.since) {
        sql += " AND +saved_at >= ?3 AND zevo_instant(saved_at) >= ?4";
    }
    if (filter.until) {
        sql += " AND +saved_at < ?5 AND zevo_instant(saved_at) <= ?6";
    }
    return sql + dataIdTerm(filter.dataIds.size(), 7) + " ORDER BY seq LIMIT ?2";
}

// The first row of the devices asked for at or after ?2 (its wall clock
// text at least ?1): whether there is one, its seq, and the newest seq.
// It reads the index on (data_id, saved_at): one device's rows within 14 h
// of the edge and after it, not all its rows.
std::string firstSinceSql(std::size_t dataIds) {
    return "SELECT min(seq) IS NOT NULL, ifnull(min(seq), 0), (SELECT ifnull(max(seq), 0) FROM history)"
           " FROM history WHERE saved_at >= ?1 AND zevo_instant(saved_at) >= ?2" +
           dataIdTerm(dataIds, 3);
}

// zevo_instant(text): the instant of a saved_at as seconds since the
// epoch, NULL for a text that is no time.
void instantFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
    const unsigned char* text = sqlite3_value_text(arguments[0]);
    const std::optional<UnixSeconds> instant =
        text != nullptr ? instantOf(reinterpret_cast<const char*>(text)) : std::nullopt;
    if (instant) {
        sqlite3_result_int64(context, *instant);
    } else {
        sqlite3_result_null(context);
    }
}

}  // namespace

HistoryReader::HistoryReader(const std::string& path, const HistoryFilter& filter)
    : path_(path), filter_(filter) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        const std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw HistoryError(path + ": cannot open: " + reason);
    }
    try {
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        // Deterministic within a connection: the zone is the process's.
        if (sqlite3_create_function(db_, "zevo_instant", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                    instantFunction, nullptr, nullptr) != SQLITE_OK) {
            throw HistoryError(std::string("cannot add zevo_instant: ") + sqlite3_errmsg(db_));
        }
        select_ = std::make_unique<SqliteStatement>(db_, selectSql(filter_));
        if (filter_.since && !filter_.dataIds.empty()) {
            firstSince_ = std::make_unique<SqliteStatement>(db_, firstSinceSql(filter_.dataIds.size()));
        }
        selectLast_ = std::make_unique<SqliteStatement>(db_, "SELECT ifnull(max(seq), 0) FROM history");
        countAfter_ = std::make_unique<SqliteStatement>(db_, "SELECT count(*) FROM history WHERE seq > ?1");
    } catch (const HistoryError& error) {
        select_.reset();
        firstSince_.reset();
        selectLast_.reset();
        countAfter_.reset();
        sqlite3_close(db_);
        throw HistoryError(path + ": " + error.what());
    }
}

HistoryReader::~HistoryReader() {
    select_.reset();
    firstSince_.reset();
    selectLast_.reset();
    countAfter_.reset();
    sqlite3_close(db_);
}

template <typename Read>
auto HistoryReader::naming(Read read) {
    try {
        return read();
    } catch (const HistoryError& error) {
        throw HistoryError(path_ + ": " + error.what());
    }
}

std::vector<HistoryRow> HistoryReader::rowsAfter(std::int64_t afterSeq, std::size_t limit) {
    return naming([&] { return readRowsAfter(afterSeq, limit); });
}

std::int64_t HistoryReader::sinceFloor() {
    if (firstSince_ == nullptr) {
        return 0;
    }
    if (firstSinceSeq_) {
        return *firstSinceSeq_ - 1;
    }
    firstSince_->reset();
    firstSince_->bindText(1, earliestWallTextFrom(*filter_.since));
    firstSince_->bindInt(2, *filter_.since);
    for (std::size_t i = 0; i < filter_.dataIds.size(); ++i) {
        firstSince_->bindInt(static_cast<int>(3 + i), filter_.dataIds[i]);
    }
    firstSince_->step();
    const bool found = firstSince_->intColumn(0) != 0;
    const std::int64_t first = firstSince_->intColumn(1);
    const std::int64_t newest = firstSince_->intColumn(2);
    firstSince_->reset();
    // Rows saved later have higher seqs: the first one stays the first.
    // With none yet, every row up to the newest is known to be before the
    // edge.
    if (found) {
        firstSinceSeq_ = first;
        return first - 1;
    }
    return newest;
}

std::vector<HistoryRow> HistoryReader::readRowsAfter(std::int64_t afterSeq, std::size_t limit) {
    const std::int64_t floor = std::max(afterSeq, sinceFloor());
    select_->reset();
    select_->bindInt(1, floor);
    select_->bindInt(2, static_cast<std::int64_t>(limit));
    if (filter_.since) {
        select_->bindText(3, earliestWallTextFrom(*filter_.since));
        select_->bindInt(4, *filter_.since);
    }
    if (filter_.until) {
        select_->bindText(5, wallTextBeyond(*filter_.until));
        select_->bindInt(6, *filter_.until);
    }
    for (std::size_t i = 0; i < filter_.dataIds.size(); ++i) {
        select_->bindInt(static_cast<int>(7 + i), filter_.dataIds[i]);
    }
    std::vector<HistoryRow> rows;
    while (select_->step()) {
        rows.push_back(rowOf(*select_));
    }
    // Ends the read: the statement holds no snapshot until the next one.
    select_->reset();
    return rows;
}

std::optional<HistoryRow> HistoryReader::newestRow() {
    return naming([this]() -> std::optional<HistoryRow> {
        SqliteStatement select(db_, "SELECT seq, data_id, saved_at, record FROM history WHERE 1" +
                                        dataIdTerm(filter_.dataIds.size(), 1) + " ORDER BY seq DESC LIMIT 1");
        for (std::size_t i = 0; i < filter_.dataIds.size(); ++i) {
            select.bindInt(static_cast<int>(1 + i), filter_.dataIds[i]);
        }
        if (!select.step()) {
            return std::nullopt;
        }
        return rowOf(select);
    });
}

HistoryRow HistoryReader::rowOf(SqliteStatement& select) {
    HistoryRow row;
    row.seq = select.intColumn(0);
    row.dataId = select.intColumn(1);
    const std::string savedAt = select.textColumn(2);
    row.savedAt = withUtcOffset(savedAt).value_or(savedAt);
    row.record = select.blobColumn(3);
    return row;
}

std::int64_t HistoryReader::lastSeq() {
    return naming([this] {
        selectLast_->reset();
        selectLast_->step();
        const std::int64_t seq = selectLast_->intColumn(0);
        selectLast_->reset();
        return seq;
    });
}

std::int64_t HistoryReader::countAfter(std::int64_t afterSeq) {
    return naming([this, afterSeq] {
        countAfter_->reset();
        countAfter_->bindInt(1, afterSeq);
        countAfter_->step();
        const std::int64_t count = countAfter_->intColumn(0);
        countAfter_->reset();
        return count;
    });
}

}  // namespace standin
