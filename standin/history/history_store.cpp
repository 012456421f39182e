#include "standin/history/history_store.h"

#include <sqlite3.h>

#include "standin/files/named_file.h"
#include "standin/history/sqlite_statement.h"

namespace standin {
namespace {

// Write-ahead logging: a commit is one append to the log, so a runner that
// is killed keeps every row committed before, and readers (a user's sqlite3
// shell, a test) do not block the devices' saves. NORMAL synchronisation
// syncs at checkpoints only, which survives the process dying; only a power
// cut can take back the last commits, a price worth the thousands of saves
// a large host makes per minute.
constexpr const char* kOpenSql =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=NORMAL;"
    "CREATE TABLE IF NOT EXISTS history("
    " seq INTEGER PRIMARY KEY,"
    " data_id INTEGER NOT NULL,"
    " saved_at TEXT NOT NULL,"
    " record BLOB NOT NULL);"
    // A restore asks each device's newest row; without it that is a scan
    // of the whole history per device.
    "CREATE INDEX IF NOT EXISTS history_by_device ON history(data_id, seq);"
    // A device's rows since a time (the live view's trend asks the last
    // hour) are found by their saved_at texts, not by reading all its rows.
    "CREATE INDEX IF NOT EXISTS history_by_device_time ON history(data_id, saved_at);";

// Another process holding the database (a reader's checkpoint) makes a
// save wait this long before it fails.
constexpr int kBusyTimeoutMs = 5000;

}  // namespace

HistoryStore::HistoryStore(const std::string& path) : path_(path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        const std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw HistoryError(path + ": cannot open: " + reason);
    }
    // SQLite opens a file it may not write (mode 444, a read-only mount)
    // read-only without a word; every save would then fail.
    if (sqlite3_db_readonly(db_, "main") == 1) {
        sqlite3_close(db_);
        throw HistoryError(path + ": cannot write: the file is read-only to this process");
    }
    try {
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        executeSql(db_, kOpenSql);
        // A save needs the write lock: take it once now, so that a history
        // that cannot be written is refused before any device starts.
        executeSql(db_, "BEGIN IMMEDIATE; ROLLBACK;");
        insert_ = std::make_unique<SqliteStatement>(
            db_, "INSERT INTO history(data_id, saved_at, record) VALUES(?1, ?2, ?3)");
        selectLatest_ = std::make_unique<SqliteStatement>(
            db_, "SELECT record FROM history WHERE data_id = ?1 ORDER BY seq DESC LIMIT 1");
        SqliteStatement last(db_, "SELECT coalesce(max(seq), 0) FROM history");
        last.step();
        lastSeq_.store(last.intColumn(0), std::memory_order_relaxed);
    } catch (const HistoryError& error) {
        insert_.reset();
        selectLatest_.reset();
        sqlite3_close(db_);
        throw HistoryError(path + ": " + error.what());
    }
}

HistoryStore::~HistoryStore() {
    insert_.reset();
    selectLatest_.reset();
    sqlite3_close(db_);
}

void HistoryStore::append(std::uint32_t dataId, const std::string& savedAt,
                          const std::vector<std::uint8_t>& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    insert_->reset();
    insert_->bindInt(1, dataId);
    insert_->bindText(2, savedAt);
    insert_->bindBlob(3, record);
    // Outside a transaction every statement commits on its own.
    insert_->step();
    insert_->reset();
    lastSeq_.store(sqlite3_last_insert_rowid(db_), std::memory_order_relaxed);
}

std::optional<std::vector<std::uint8_t>> HistoryStore::latest(std::uint32_t dataId) {
    std::lock_guard<std::mutex> lock(mutex_);
    selectLatest_->reset();
    selectLatest_->bindInt(1, dataId);
    std::optional<std::vector<std::uint8_t>> record;
    if (selectLatest_->step()) {
        record = selectLatest_->blobColumn(0);
    }
    selectLatest_->reset();
    return record;
}

std::vector<std::string> historyFilePaths(const std::string& path) {
    return {path, path + "-wal", path + "-shm"};
}

std::optional<HistoryFileFault> historyFileThatIsNoFile(const std::string& path) {
    for (const std::string& file : historyFilePaths(path)) {
        try {
            requireRegularFileIfPresent(file);
        } catch (const NamedFileError& error) {
            return HistoryFileFault{file, error.what()};
        }
    }
    return std::nullopt;
}

}  // namespace standin
