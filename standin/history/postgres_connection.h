// One libpq connection, its results freed by themselves, and every failure
// a PostgresError with libpq's or the server's own words. Statements take
// their values as parameters only: no SQL text is ever built from a value.
//
// Everything runs on libpq's asynchronous calls with poll() on its socket,
// so that the caller decides how long to wait: a server that accepts the
// connection and then never answers (a table locked by another session)
// holds nobody longer than the caller allows.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace standin {

struct ConnectionTarget;

using PostgresClock = std::chrono::steady_clock;

class PostgresError : public std::runtime_error {
public:
    enum class Kind {
        // No server could be reached, or the connection to it was lost.
        unreachable,
        // A server answered and said no: to the connection (a password, a
        // database, SSL) or to a statement (the table, a permission).
        refused,
    };

    PostgresError(const std::string& what, Kind kind, std::string sqlState = "")
        : std::runtime_error(what), kind_(kind), sqlState_(std::move(sqlState)) {}
    Kind kind() const { return kind_; }
    // The five-character SQLSTATE of a statement the server refused;
    // empty otherwise.
    const std::string& sqlState() const { return sqlState_; }

private:
    Kind kind_;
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
    // Gives each server of the URI its connect_timeout (default 5 s), all
    // of them together no more than until `giveUpAt`. Throws
    // PostgresError.
    explicit PostgresConnection(const std::string& uri,
                                PostgresClock::time_point giveUpAt = PostgresClock::time_point::max());
    ~PostgresConnection();

    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    // Runs one statement with `$1`..`$N` bound to `values`, waiting as long
    // as the server takes. Throws PostgresError.
    PostgresResult execute(const std::string& sql, const std::vector<PostgresValue>& values = {});

    // The same in steps, for a caller that waits on its own terms: send(),
    // then awaitAnswer() until it returns true, then answer(). One
    // statement at a time.
    void send(const std::string& sql, const std::vector<PostgresValue>& values);
    // True once the whole answer is in, false when `until` comes first.
    // Throws PostgresError (unreachable) when the connection fails.
    bool awaitAnswer(PostgresClock::time_point until);
    // The answer awaited; throws PostgresError when it is an error.
    PostgresResult answer();
    // Asks the server to drop the statement in flight, waiting a moment
    // for the request to reach it but not for the statement to end; the
    // connection is of no further use.
    void cancel();

private:
    void connectTo(const std::string& uri, const ConnectionTarget& target,
                   PostgresClock::time_point giveUpAt);
    [[noreturn]] void throwConnectionError(PostgresError::Kind kind);

    pg_conn* connection_ = nullptr;
    // The statement's first error, or else its last result.
    std::unique_ptr<pg_result, void (*)(pg_result*)> answer_;
};

}  // namespace standin
