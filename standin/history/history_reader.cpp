#include "standin/history/history_reader.h"

#include <sqlite3.h>

#include "standin/history/history_store.h"
#include "standin/history/sqlite_statement.h"

namespace standin {
namespace {

// A host checkpointing its log holds the database for a moment; a read
// waits that long before it fails.
constexpr int kBusyTimeoutMs = 5000;

// Parameters ?1 after-seq, ?2 limit, ?3 since, ?4 until (NULL: no edge),
// then one per data id asked for. Only the number of placeholders depends
// on the filter, never a value of it.
std::string selectSql(std::size_t dataIds) {
    std::string sql =
        "SELECT seq, data_id, saved_at, record FROM history"
        " WHERE seq > ?1 AND (?3 IS NULL OR saved_at >= ?3) AND (?4 IS NULL OR saved_at <= ?4)";
    if (dataIds != 0) {
        sql += " AND data_id IN (";
        for (std::size_t i = 0; i < dataIds; ++i) {
            sql += (i == 0 ? "?" : ",?") + std::to_string(5 + i);
        }
        sql += ")";
    }
    return sql + " ORDER BY seq LIMIT ?2";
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
        select_ = std::make_unique<SqliteStatement>(db_, selectSql(filter_.dataIds.size()));
        selectLast_ = std::make_unique<SqliteStatement>(db_, "SELECT ifnull(max(seq), 0) FROM history");
        countAfter_ = std::make_unique<SqliteStatement>(db_, "SELECT count(*) FROM history WHERE seq > ?1");
    } catch (const HistoryError& error) {
        select_.reset();
        selectLast_.reset();
        countAfter_.reset();
        sqlite3_close(db_);
        throw HistoryError(path + ": " + error.what());
    }
}

HistoryReader::~HistoryReader() {
    select_.reset();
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

std::vector<HistoryRow> HistoryReader::readRowsAfter(std::int64_t afterSeq, std::size_t limit) {
    select_->reset();
    select_->bindInt(1, afterSeq);
    select_->bindInt(2, static_cast<std::int64_t>(limit));
    if (filter_.since) {
        select_->bindText(3, *filter_.since);
    }
    if (filter_.until) {
        select_->bindText(4, *filter_.until);
    }
    for (std::size_t i = 0; i < filter_.dataIds.size(); ++i) {
        select_->bindInt(static_cast<int>(5 + i), filter_.dataIds[i]);
    }
    std::vector<HistoryRow> rows;
    while (select_->step()) {
        HistoryRow row;
        row.seq = select_->intColumn(0);
        row.dataId = select_->intColumn(1);
        row.savedAt = select_->textColumn(2);
        row.record = select_->blobColumn(3);
        rows.push_back(std::move(row));
    }
    // Ends the read: the statement holds no snapshot until the next one.
    select_->reset();
    return rows;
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
