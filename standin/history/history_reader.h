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

#include "standin/time/local_time.h"

struct sqlite3;

namespace standin {

class SqliteStatement;

struct HistoryRow {
    std::int64_t seq = 0;
    std::int64_t dataId = 0;
    // The time of the save with its UTC offset, "2026-12-25T13:09:25+01:00":
    // a row of an earlier version, saved without one, gets the offset this
    // machine has at that local time; a text that is no time stays as it is.
    std::string savedAt;
    std::vector<std::uint8_t> record;
};

// Which rows to read; every field left empty lets every row through.
struct HistoryFilter {
    std::vector<std::uint32_t> dataIds;
    // Both edges belong to the range, compared with the instant of each
    // row's saved_at; a row whose saved_at is no time is outside every range.
    std::optional<UnixSeconds> since;
    std::optional<UnixSeconds> until;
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

    // The newest row (highest seq) of the filter's data ids, whatever its
    // time edges say; none when they have no row.
    std::optional<HistoryRow> newestRow();

    // The highest seq saved so far (0 for an empty history), filter or not.
    std::int64_t lastSeq();

    // How many rows have a seq above `afterSeq`, filter or not.
    std::int64_t countAfter(std::int64_t afterSeq);

private:
    // Runs `read`, its HistoryError named after the file.
    template <typename Read>
    auto naming(Read read);
    std::vector<HistoryRow> readRowsAfter(std::int64_t afterSeq, std::size_t limit);
    // The row a select of seq, data_id, saved_at and record stands on.
    static HistoryRow rowOf(SqliteStatement& select);
    // A seq below every row of the filter's since edge, so that a device's
    // rows are read from there on, not from its first.
    std::int64_t sinceFloor();

    std::string path_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<SqliteStatement> select_;
    // Only with a since edge and data ids: without them there is no index
    // to find the first row by.
    std::unique_ptr<SqliteStatement> firstSince_;
    // The first row of the since edge, once there is one.
    std::optional<std::int64_t> firstSinceSeq_;
    std::unique_ptr<SqliteStatement> selectLast_;
    std::unique_ptr<SqliteStatement> countAfter_;
    HistoryFilter filter_;
};

}  // namespace standin
