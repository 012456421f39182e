// Reading a history back while a host may be writing it: the `history`
// listing, the forwarder and the live view each keep one reader.
//
// The database is opened read-only and each read is one short statement:
// no transaction stays open between reads, so a host's saves never wait
// for a reader and its checkpoints are held back at most for one read.
// One reader is used from one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace standin {

class SqliteStatement;

struct HistoryRow {
    std::int64_t seq = 0;
    std::int64_t dataId = 0;
    // Local time of the save, "YYYY-MM-DDTHH:MM:SS".
    std::string savedAt;
    std::vector<std::uint8_t> record;
};

// Which rows to read; every field left empty lets every row through.
struct HistoryFilter {
    std::vector<std::uint32_t> dataIds;
    // Both edges belong to the range: local "YYYY-MM-DDTHH:MM:SS", compared
    // with the row's savedAt.
    std::optional<std::string> since;
    std::optional<std::string> until;
};

class HistoryReader {
public:
    // Throws HistoryError when `path` is not a history that can be read
    // (missing, not SQLite, no history table).
    HistoryReader(const std::string& path, const HistoryFilter& filter = {});
    ~HistoryReader();

    HistoryReader(const HistoryReader&) = delete;
    HistoryReader& operator=(const HistoryReader&) = delete;

    // At most `limit` rows of the filter with a seq above `afterSeq`, by
    // seq. Throws HistoryError naming the file when the read fails (a
    // damaged page found only now), as do the two below.
    std::vector<HistoryRow> rowsAfter(std::int64_t afterSeq, std::size_t limit);

    // The highest seq saved so far (0 for an empty history), filter or not.
    std::int64_t lastSeq();

    // How many rows have a seq above `afterSeq`, filter or not.
    std::int64_t countAfter(std::int64_t afterSeq);

private:
    // Runs `read`, its HistoryError named after the file.
    template <typename Read>
    auto naming(Read read);
    std::vector<HistoryRow> readRowsAfter(std::int64_t afterSeq, std::size_t limit);

    std::string path_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<SqliteStatement> select_;
    std::unique_ptr<SqliteStatement> selectLast_;
    std::unique_ptr<SqliteStatement> countAfter_;
    HistoryFilter filter_;
};

}  // namespace standin
