// The host's device history: every record a device saves is one committed
// row, and the newest row of a device is what a restart hands back to it.
//
//   history(seq INTEGER PRIMARY KEY, data_id INTEGER NOT NULL,
//           saved_at TEXT NOT NULL, record BLOB NOT NULL)
//
// Devices save from their own threads, so every method may be called from
// any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace standin {

class SqliteStatement;

class HistoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HistoryStore {
public:
    // Opens the database at `path`, creating it and its table when missing.
    // Throws HistoryError when the file cannot be used as a history: not a
    // database, or one that cannot be written.
    explicit HistoryStore(const std::string& path);
    ~HistoryStore();

    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Saves one record; it is committed when this returns. Throws
    // HistoryError when the row could not be written.
    void append(std::uint32_t dataId, const std::string& savedAt, const std::vector<std::uint8_t>& record);

    const std::string& path() const { return path_; }

    // The seq of the newest row (0 for an empty history), as of the last
    // save through this store or its opening. Any thread may read it, as
    // cheaply as an atomic load.
    std::int64_t lastSeq() const { return lastSeq_.load(std::memory_order_relaxed); }

    // The newest record saved for `dataId`, if any.
    std::optional<std::vector<std::uint8_t>> latest(std::uint32_t dataId);

private:
    const std::string path_;
    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<SqliteStatement> insert_;
    std::unique_ptr<SqliteStatement> selectLatest_;
    std::atomic<std::int64_t> lastSeq_{0};
};

// The history's database, its write-ahead log and its shared memory: the
// files SQLite opens by name for a history at `path`.
std::vector<std::string> historyFilePaths(const std::string& path);

// SQLite would wait for ever on a FIFO among them: the first of those files
// that is there but no regular file, and why; nothing when each is a
// regular file or missing.
struct HistoryFileFault {
    std::string file;
    std::string reason;
};
std::optional<HistoryFileFault> historyFileThatIsNoFile(const std::string& path);

}  // namespace standin
