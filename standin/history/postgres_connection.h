// One libpq connection, its results freed by themselves, and every failure
// a PostgresError with libpq's own words. Statements take their values as
// parameters only: no SQL text is ever built from a value.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace standin {

class PostgresError : public std::runtime_error {
public:
    PostgresError(const std::string& what, std::string sqlState)
        : std::runtime_error(what), sqlState_(std::move(sqlState)) {}
    // The five-character SQLSTATE of a statement the server refused;
    // empty when the connection itself failed.
    const std::string& sqlState() const { return sqlState_; }

private:
    std::string sqlState_;
};

// A statement's parameter: text, binary bytes, or SQL NULL.
struct PostgresValue {
    enum class Kind { text, binary, null };
    Kind kind = Kind::null;
    std::string bytes;

    static PostgresValue text(std::string value) { return {Kind::text, std::move(value)}; }
    static PostgresValue binary(const std::vector<std::uint8_t>& value) {
        return {Kind::binary, std::string(value.begin(), value.end())};
    }
    static PostgresValue null() { return {}; }
};

struct PostgresResult {
    // Each column as text ("" for NULL).
    std::vector<std::vector<std::string>> rows;
    // Rows the statement inserted, updated or deleted.
    std::uint64_t affectedRows = 0;
};

class PostgresConnection {
public:
    // Connects with `uri` (a libpq connection URI or key=value string).
    // Options the URI does not set take the defaults given here, so that a
    // server that does not answer costs seconds, not the system's minutes.
    // Throws PostgresError when the connection fails.
    explicit PostgresConnection(const std::string& uri);
    ~PostgresConnection();

    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    // Runs one statement with `$1`..`$N` bound to `values`. Throws
    // PostgresError.
    PostgresResult execute(const std::string& sql, const std::vector<PostgresValue>& values = {});

private:
    pg_conn* connection_ = nullptr;
};

// libpq's message as one line: its first line, without the line end.
std::string firstLine(const std::string& message);

}  // namespace standin
