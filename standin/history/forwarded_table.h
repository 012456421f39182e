// The central table every host of a site forwards its history to:
//
//   history(host TEXT, seq BIGINT, data_id BIGINT, saved_at TIMESTAMPTZ,
//           record BYTEA,
//           bi3000253 SMALLINT, ..., bi3000271 SMALLINT,
//           ai3000244 REAL, ..., ai3000247 REAL,
//           PRIMARY KEY (host, seq))
//   history_data_id_saved_at_idx ON history(data_id, saved_at)
//
// The point columns hold the record's fields as `zevo-host history` reads
// them, so that the server can be asked for a point without decoding
// bytes, and the index makes one device's trend over a time range an index
// scan. A row whose record is not 46 bytes keeps its bytes and NULL
// points. A table of an earlier version (the first five columns only)
// gets the point columns and the index; its old rows keep NULL there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "standin/history/postgres_connection.h"
#include "standin/history/record_fields.h"

namespace standin {

// Makes the table when it is missing.
const std::string& createForwardedTableSql();

// One row of two booleans: whether the table lacks point columns, and
// whether it lacks the index. The statements that mend it take locks
// (ALTER TABLE an exclusive one, which waits for every statement reading
// the table and holds up those after it), so they run only when needed;
// each leaves alone what the table has already, so two hosts may run them
// at once.
const std::string& forwardedTableGapsSql();
const std::string& addPointColumnsSql();
const std::string& createTrendIndexSql();

// The INSERT of a ForwardedBatch's parameters, skipping rows the server
// has.
const std::string& forwardedInsertSql();

// The rows of one INSERT, a column at a time: each column is one array
// parameter, so that the statement is the same short text whatever the
// number of rows, and the server reads each value with its type's binary
// input rather than parsing and planning a placeholder per value.
class ForwardedBatch {
public:
    explicit ForwardedBatch(const std::string& host);

    // `savedAt`: the saved_at text the server reads as a timestamptz, or
    // NULL.
    void add(std::int64_t seq, std::int64_t dataId, const PostgresValue& savedAt,
             const std::vector<std::uint8_t>& record);

    // $1 the host, then one array per column from seq on.
    std::vector<PostgresValue> parameters() const;

private:
    // A one-dimensional array in PostgreSQL's binary form, built element
    // by element.
    class BinaryArray {
    public:
        explicit BinaryArray(std::uint32_t elementType) : elementType_(elementType) {}
        // `value` in its `bytes` low bytes, written big-endian.
        void add(std::uint64_t value, std::size_t bytes);
        void add(const std::vector<std::uint8_t>& bytes);
        void addNull();
        PostgresValue value() const;

    private:
        std::uint32_t elementType_;
        std::uint32_t count_ = 0;
        bool hasNull_ = false;
        std::string elements_;
    };

    std::string host_;
    BinaryArray seq_;
    BinaryArray dataId_;
    // Text: the times are the forwarder's to write.
    std::string savedAt_;
    BinaryArray record_;
    std::vector<BinaryArray> points_;
};

}  // namespace standin
