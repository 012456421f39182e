#include "standin/history/postgres_connection.h"

#include <libpq-fe.h>

#include <cstdlib>

namespace standin {
namespace {

// Given first, so that the URI's own settings override them.
const char* const kDefaultKeywords[] = {"connect_timeout",
                                        "keepalives_idle",
                                        "keepalives_interval",
                                        "keepalives_count",
                                        "application_name",
                                        "dbname",
                                        nullptr};

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

}  // namespace

std::string firstLine(const std::string& message) {
    return message.substr(0, message.find('\n'));
}

PostgresConnection::PostgresConnection(const std::string& uri) {
    // A dead link is noticed within about 5 + 2 * 3 s instead of the
    // system's two hours of TCP keepalive.
    const char* const values[] = {"5", "5", "2", "3", "zevo-host", uri.c_str(), nullptr};
    connection_ = PQconnectdbParams(kDefaultKeywords, values, /*expand_dbname=*/1);
    if (connection_ == nullptr) {
        throw PostgresError("out of memory", "");
    }
    if (PQstatus(connection_) != CONNECTION_OK) {
        const std::string reason = firstLine(PQerrorMessage(connection_));
        PQfinish(connection_);
        throw PostgresError(reason, "");
    }
    // libpq prints the server's notices on standard error by default
    // ("relation history already exists, skipping" at every start): they
    // are not the host's to show, and its errors come as PostgresError.
    PQsetNoticeProcessor(
        connection_, [](void*, const char*) {}, nullptr);
}

PostgresConnection::~PostgresConnection() {
    PQfinish(connection_);
}

PostgresResult PostgresConnection::execute(const std::string& sql, const std::vector<PostgresValue>& values) {
    std::vector<const char*> bytes;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const PostgresValue& value : values) {
        bytes.push_back(value.kind == PostgresValue::Kind::null ? nullptr : value.bytes.data());
        lengths.push_back(static_cast<int>(value.bytes.size()));
        formats.push_back(value.kind == PostgresValue::Kind::binary ? 1 : 0);
    }
    const Result result(PQexecParams(connection_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                     bytes.data(), lengths.data(), formats.data(), /*resultFormat=*/0));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const char* state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
        throw PostgresError(firstLine(PQerrorMessage(connection_)), state != nullptr ? state : "");
    }
    PostgresResult answer;
    answer.affectedRows = std::strtoull(PQcmdTuples(result.get()), nullptr, 10);
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        std::vector<std::string> columns;
        for (int column = 0; column < PQnfields(result.get()); ++column) {
            columns.emplace_back(PQgetvalue(result.get(), row, column),
                                 static_cast<std::size_t>(PQgetlength(result.get(), row, column)));
        }
        answer.rows.push_back(std::move(columns));
    }
    return answer;
}

}  // namespace standin
