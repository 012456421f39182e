#include "standin/history/forwarded_table.h"

#include <cstring>
#include <optional>
#include <utility>

namespace standin {
namespace {

constexpr const char* kIndexName = "history_data_id_saved_at_idx";

// The element types of the arrays, by their fixed catalogue oids.
constexpr std::uint32_t kByteaOid = 17;
constexpr std::uint32_t kInt8Oid = 20;
constexpr std::uint32_t kInt2Oid = 21;
constexpr std::uint32_t kFloat4Oid = 700;

struct PointColumn {
    std::string name;
    const char* type;
    std::uint32_t elementType;
};

// Each point's column, in the record's order.
const std::vector<PointColumn>& pointColumns() {
    static const std::vector<PointColumn> columns = [] {
        std::vector<PointColumn> made;
        for (std::size_t k = 0; k < kRecordBinaryInputs; ++k) {
            made.push_back({binaryInputKey(k), "SMALLINT", kInt2Oid});
        }
        for (std::size_t j = 0; j < kRecordAnalogInputs; ++j) {
            made.push_back({analogInputKey(j), "REAL", kFloat4Oid});
        }
        return made;
    }();
    return columns;
}

std::string makeCreateTable() {
    std::string sql =
        "CREATE TABLE IF NOT EXISTS history(host TEXT, seq BIGINT, data_id BIGINT, saved_at TIMESTAMPTZ,"
        " record BYTEA";
    for (const PointColumn& column : pointColumns()) {
        sql += ", " + column.name + " " + column.type;
    }
    return sql + ", PRIMARY KEY (host, seq))";
}

std::string makeGaps() {
    std::string names;
    for (const PointColumn& column : pointColumns()) {
        names += (names.empty() ? "'" : ", '") + column.name + "'";
    }
    return "SELECT (SELECT count(*) FROM pg_attribute WHERE attrelid = 'history'::regclass"
           " AND NOT attisdropped AND attname IN (" +
           names + ")) < " + std::to_string(pointColumns().size()) +
           ", NOT EXISTS (SELECT 1 FROM pg_index JOIN pg_class ON pg_class.oid = pg_index.indexrelid"
           " WHERE pg_index.indrelid = 'history'::regclass AND pg_class.relname = '" +
           kIndexName + "')";
}

std::string makeAddColumns() {
    std::string sql = "ALTER TABLE history";
    const char* separator = " ";
    for (const PointColumn& column : pointColumns()) {
        sql += std::string(separator) + "ADD COLUMN IF NOT EXISTS " + column.name + " " + column.type;
        separator = ", ";
    }
    return sql;
}

std::string makeInsert() {
    std::string columns = "host, seq, data_id, saved_at, record";
    std::string arrays = "$2::bigint[], $3::bigint[], $4::timestamptz[], $5::bytea[]";
    int parameter = 6;
    for (const PointColumn& column : pointColumns()) {
        columns += ", " + column.name;
        arrays += ", $" + std::to_string(parameter++) + "::" + column.type + "[]";
    }
    // unnest of several arrays makes their rows side by side, in order.
    return "INSERT INTO history(" + columns + ") SELECT $1, * FROM unnest(" + arrays +
           ") ON CONFLICT (host, seq) DO NOTHING";
}

void appendBigEndian(std::string& out, std::uint64_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) {
        out += static_cast<char>(value >> (8 * (bytes - 1 - i)));
    }
}

// An element of a text array: quoted, its quotes and backslashes escaped.
void appendArrayText(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    out += '"';
}

}  // namespace

const std::string& createForwardedTableSql() {
    static const std::string sql = makeCreateTable();
    return sql;
}

const std::string& forwardedTableGapsSql() {
    static const std::string sql = makeGaps();
    return sql;
}

const std::string& addPointColumnsSql() {
    static const std::string sql = makeAddColumns();
    return sql;
}

const std::string& createTrendIndexSql() {
    static const std::string sql =
        std::string("CREATE INDEX IF NOT EXISTS ") + kIndexName + " ON history(data_id, saved_at)";
    return sql;
}

const std::string& forwardedInsertSql() {
    static const std::string sql = makeInsert();
    return sql;
}

void ForwardedBatch::BinaryArray::add(std::uint64_t value, std::size_t bytes) {
    appendBigEndian(elements_, bytes, 4);
    appendBigEndian(elements_, value, bytes);
    ++count_;
}

void ForwardedBatch::BinaryArray::add(const std::vector<std::uint8_t>& bytes) {
    appendBigEndian(elements_, bytes.size(), 4);
    elements_.append(bytes.begin(), bytes.end());
    ++count_;
}

void ForwardedBatch::BinaryArray::addNull() {
    appendBigEndian(elements_, 0xffffffff, 4);  // length -1
    hasNull_ = true;
    ++count_;
}

PostgresValue ForwardedBatch::BinaryArray::value() const {
    // Dimensions, whether any element is NULL, the element type, then the
    // one dimension's length and lower bound.
    std::string array;
    array.reserve(20 + elements_.size());
    appendBigEndian(array, 1, 4);
    appendBigEndian(array, hasNull_ ? 1 : 0, 4);
    appendBigEndian(array, elementType_, 4);
    appendBigEndian(array, count_, 4);
    appendBigEndian(array, 1, 4);
    array += elements_;
    return PostgresValue{PostgresValue::Kind::binary, std::move(array)};
}

ForwardedBatch::ForwardedBatch(const std::string& host)
    : host_(host), seq_(kInt8Oid), dataId_(kInt8Oid), savedAt_("{"), record_(kByteaOid) {
    for (const PointColumn& column : pointColumns()) {
        points_.emplace_back(column.elementType);
    }
}

void ForwardedBatch::add(std::int64_t seq, std::int64_t dataId, const PostgresValue& savedAt,
                         const std::vector<std::uint8_t>& record) {
    seq_.add(static_cast<std::uint64_t>(seq), 8);
    dataId_.add(static_cast<std::uint64_t>(dataId), 8);
    if (savedAt_.size() > 1) {
        savedAt_ += ',';
    }
    if (savedAt.kind == PostgresValue::Kind::null) {
        savedAt_ += "NULL";
    } else {
        appendArrayText(savedAt_, savedAt.bytes);
    }
    record_.add(record);

    const std::optional<RecordFields> fields = decodeRecord(record);
    if (!fields) {
        for (BinaryArray& point : points_) {
            point.addNull();
        }
        return;
    }
    for (std::size_t k = 0; k < kRecordBinaryInputs; ++k) {
        points_[k].add(fields->bi[k], 2);
    }
    for (std::size_t j = 0; j < kRecordAnalogInputs; ++j) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &fields->ai[j], sizeof bits);
        points_[kRecordBinaryInputs + j].add(bits, 4);
    }
}

std::vector<PostgresValue> ForwardedBatch::parameters() const {
    std::vector<PostgresValue> parameters = {PostgresValue::text(host_), seq_.value(), dataId_.value(),
                                             PostgresValue::text(savedAt_ + "}"), record_.value()};
    for (const BinaryArray& point : points_) {
        parameters.push_back(point.value());
    }
    return parameters;
}

}  // namespace standin
