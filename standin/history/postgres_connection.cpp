#include "standin/history/postgres_connection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "standin/history/connection_uri.h"
#include "standin/history/libpq_message.h"

namespace standin {
namespace {

using Clock = PostgresClock;

// Waits until `socket` is ready for `events` or `until` comes; false then.
bool waitForSocket(int socket, short events, Clock::time_point until) {
    if (socket < 0) {
        return true;  // libpq closed it: its next call says why
    }
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= until) {
            return false;
        }
        // poll() takes milliseconds as an int: a far deadline is waited
        // for a minute at a time.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            std::min<Clock::duration>(until - now, std::chrono::minutes(1)));
        pollfd entry{socket, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return true;  // libpq's next call says what is wrong with it
        }
    }
}

// The connect_timeout libpq would apply itself to a blocking connection,
// which it leaves to the caller of its asynchronous one: none for 0 or
// less, and 2 s at least, as libpq rounds it.
std::optional<Clock::duration> connectTimeout(PGconn* connection) {
    PQconninfoOption* const options = PQconninfo(connection);
    std::optional<Clock::duration> timeout;
    for (const PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr;
         ++option) {
        if (std::strcmp(option->keyword, "connect_timeout") == 0 && option->val != nullptr) {
            const long seconds = std::strtol(option->val, nullptr, 10);
            if (seconds > 0) {
                timeout = std::chrono::seconds(std::max(seconds, 2L));
            }
        }
    }
    PQconninfoFree(options);
    return timeout;
}

// The states of a connection after the server's first answer: once one of
// them is seen, a failure is the server's refusal, not a server missing.
bool serverHasAnswered(ConnStatusType status) {
    switch (status) {
        case CONNECTION_AWAITING_RESPONSE:
        case CONNECTION_AUTH_OK:
        case CONNECTION_SETENV:
        case CONNECTION_SSL_STARTUP:
        case CONNECTION_GSS_STARTUP:
        case CONNECTION_CHECK_WRITABLE:
        case CONNECTION_CONSUME:
        case CONNECTION_CHECK_TARGET:
        case CONNECTION_CHECK_STANDBY:
            return true;
        default:
            return false;
    }
}

}  // namespace

PostgresConnection::PostgresConnection(const std::string& uri, Clock::time_point giveUpAt)
    : answer_(nullptr, PQclear) {
    // libpq gives each server of a multi-host string connect_timeout only
    // on a blocking connection, and moves on from one that never answers
    // only there: here each is a connection of its own, tried in order.
    // The first refusal is what the caller hears, as a server that said
    // no is more telling than the others' silence; libpq too goes on to
    // the next server after a refusal such as "starting up".
    std::optional<PostgresError> failure;
    for (const ConnectionTarget& target : connectionTargets(uri)) {
        try {
            connectTo(uri, target, giveUpAt);
            return;
        } catch (const PostgresError& error) {
            if (!failure || (failure->kind() != PostgresError::Kind::refused &&
                             error.kind() == PostgresError::Kind::refused)) {
                failure = error;
            }
        }
        if (Clock::now() >= giveUpAt) {
            break;
        }
    }
    throw *failure;
}

void PostgresConnection::connectTo(const std::string& uri, const ConnectionTarget& target,
                                   Clock::time_point giveUpAt) {
    // A dead link is noticed within about 5 + 2 * 3 s instead of the
    // system's two hours of TCP keepalive, and unacknowledged data (a batch
    // sent into a link that died) within as long instead of the system's
    // quarter of an hour of retransmissions. The target's host, hostaddr
    // and port come after the string and so override its lists (an empty
    // one overrides nothing).
    const char* const keywords[] = {"connect_timeout",
                                    "keepalives_idle",
                                    "keepalives_interval",
                                    "keepalives_count",
                                    "tcp_user_timeout",
                                    "application_name",
                                    "dbname",
                                    "host",
                                    "hostaddr",
                                    "port",
                                    nullptr};
    const char* const values[] = {"5",
                                  "5",
                                  "2",
                                  "3",
                                  "11000",
                                  "zevo-host",
                                  uri.c_str(),
                                  target.host.c_str(),
                                  target.hostaddr.c_str(),
                                  target.port.c_str(),
                                  nullptr};
    connection_ = PQconnectStartParams(keywords, values, /*expand_dbname=*/1);
    if (connection_ == nullptr) {
        throw PostgresError("out of memory", PostgresError::Kind::unreachable);
    }
    if (const auto timeout = connectTimeout(connection_)) {
        giveUpAt = std::min(giveUpAt, Clock::now() + *timeout);
    }
    // A server that answered some step of the connection was reached; a
    // step that fails before any answer means none was (an invalid option
    // is refused before the command line is taken: connection_uri.h).
    bool answered = false;
    PostgresPollingStatusType polling =
        PQstatus(connection_) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    while (polling == PGRES_POLLING_READING || polling == PGRES_POLLING_WRITING) {
        const short events = polling == PGRES_POLLING_READING ? POLLIN : POLLOUT;
        if (!waitForSocket(PQsocket(connection_), events, giveUpAt)) {
            PQfinish(connection_);
            connection_ = nullptr;
            throw PostgresError("timeout expired", PostgresError::Kind::unreachable);
        }
        polling = PQconnectPoll(connection_);
        answered = answered || serverHasAnswered(PQstatus(connection_));
    }
    if (polling != PGRES_POLLING_OK) {
        throwConnectionError(answered ? PostgresError::Kind::refused : PostgresError::Kind::unreachable);
    }
    // A large batch is written as the server reads it, never blocking the
    // thread on a server that stopped reading.
    PQsetnonblocking(connection_, 1);
    // libpq prints the server's notices on standard error by default
    // ("relation history already exists, skipping" at every start): they
    // are not the host's to show, and its errors come as PostgresError.
    PQsetNoticeProcessor(
        connection_, [](void*, const char*) {}, nullptr);
}

PostgresConnection::~PostgresConnection() {
    answer_.reset();
    PQfinish(connection_);
}

void PostgresConnection::throwConnectionError(PostgresError::Kind kind) {
    const std::string reason = firstLine(PQerrorMessage(connection_));
    PQfinish(connection_);
    connection_ = nullptr;
    throw PostgresError(reason, kind);
}

PostgresResult PostgresConnection::execute(const std::string& sql, const std::vector<PostgresValue>& values) {
    send(sql, values);
    awaitAnswer(Clock::time_point::max());
    return answer();
}

void PostgresConnection::send(const std::string& sql, const std::vector<PostgresValue>& values) {
    std::vector<const char*> bytes;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const PostgresValue& value : values) {
        bytes.push_back(value.kind == PostgresValue::Kind::null ? nullptr : value.bytes.data());
        lengths.push_back(static_cast<int>(value.bytes.size()));
        formats.push_back(value.kind == PostgresValue::Kind::binary ? 1 : 0);
    }
    answer_.reset();
    if (PQsendQueryParams(connection_, sql.c_str(), static_cast<int>(values.size()), nullptr, bytes.data(),
                          lengths.data(), formats.data(), /*resultFormat=*/0) == 0) {
        throw PostgresError(firstLine(PQerrorMessage(connection_)), PostgresError::Kind::unreachable);
    }
}

bool PostgresConnection::awaitAnswer(Clock::time_point until) {
    for (;;) {
        const int unsent = PQflush(connection_);
        if (unsent < 0) {
            throw PostgresError(firstLine(PQerrorMessage(connection_)), PostgresError::Kind::unreachable);
        }
        while (unsent == 0 && PQisBusy(connection_) == 0) {
            PGresult* const result = PQgetResult(connection_);
            if (result == nullptr) {
                return true;
            }
            const bool failed =
                PQresultStatus(result) != PGRES_COMMAND_OK && PQresultStatus(result) != PGRES_TUPLES_OK;
            const bool keptFailed = answer_ && PQresultStatus(answer_.get()) != PGRES_COMMAND_OK &&
                                    PQresultStatus(answer_.get()) != PGRES_TUPLES_OK;
            if (keptFailed && !failed) {
                PQclear(result);
            } else {
                answer_.reset(result);
            }
        }
        // Unsent bytes wait for the socket to take them, but what the
        // server says meanwhile must be read, or both sides could wait.
        const short events = unsent == 1 ? POLLIN | POLLOUT : POLLIN;
        if (!waitForSocket(PQsocket(connection_), events, until)) {
            return false;
        }
        if (PQconsumeInput(connection_) == 0) {
            throw PostgresError(firstLine(PQerrorMessage(connection_)), PostgresError::Kind::unreachable);
        }
    }
}

PostgresResult PostgresConnection::answer() {
    PGresult* const result = answer_.get();
    const ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const std::string reason =
            firstLine(result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(connection_));
        const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        // The server ending the connection (its shutdown) says so with an
        // error too, but that is a server going away, not one refusing.
        const bool lost = PQstatus(connection_) == CONNECTION_BAD;
        throw PostgresError(reason, lost ? PostgresError::Kind::unreachable : PostgresError::Kind::refused,
                            state != nullptr ? state : "");
    }
    PostgresResult answer;
    answer.affectedRows = std::strtoull(PQcmdTuples(result), nullptr, 10);
    for (int row = 0; row < PQntuples(result); ++row) {
        std::vector<std::string> columns;
        for (int column = 0; column < PQnfields(result); ++column) {
            columns.emplace_back(PQgetvalue(result, row, column),
                                 static_cast<std::size_t>(PQgetlength(result, row, column)));
        }
        answer.rows.push_back(std::move(columns));
    }
    return answer;
}

void PostgresConnection::cancel() {
    PGcancel* const request = PQgetCancel(connection_);
    if (request == nullptr) {
        return;
    }
    // A cancel request is a connection of its own that libpq makes without
    // a time limit: to a server whose link died it could take the system's
    // minutes of TCP retries, so it goes on a thread of its own, waited for
    // a moment only. That moment matters to a host that cancels as it
    // stops: unwaited, the process could end before the request went out,
    // and the server would run the statement once its lock was released.
    // The request holds copies of what it needs, not the connection.
    constexpr auto kCancelDelivery = std::chrono::seconds(2);
    auto delivered = std::make_shared<std::promise<void>>();
    std::future<void> done = delivered->get_future();
    std::thread([request, delivered] {
        char error[256];
        PQcancel(request, error, sizeof error);
        PQfreeCancel(request);
        delivered->set_value();
    }).detach();
    done.wait_for(kCancelDelivery);
}

}  // namespace standin
