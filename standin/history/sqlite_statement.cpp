/*
 * Wraps one prepared SQLite statement for its whole life: it is prepared on construction, its
 * parameters are bound, step moves it from row to row, the column methods read the current row,
 * and reset readies it for another run. A failure to prepare, bind or step throws HistoryError
 * with the SQL text and SQLite's message. The connection is borrowed, so it must stay open longer
 * than the statement.
 */
#include "standin/history/sqlite_statement.h"

#include <sqlite3.h>

#include "standin/history/history_store.h"

namespace standin {

SqliteStatement::SqliteStatement(sqlite3* db, const std::string& sql) : db_(db), sql_(sql) {
    // On failure SQLite leaves statement_ null, so nothing leaks although a throwing constructor
    // skips the destructor.
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &statement_, nullptr) !=
        SQLITE_OK) {
        fail("cannot prepare");
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(statement_);
}

void SqliteStatement::bindInt(int index, std::int64_t value) {
    // SQLite counts parameters from 1, but result columns from 0.
    if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) {
        fail("cannot bind");
    }
}

void SqliteStatement::bindText(int index, const std::string& value) {
    // SQLITE_TRANSIENT makes SQLite take its own copy during the call, so the caller's value may
    // be gone before step runs.
    if (sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        fail("cannot bind");
    }
}

void SqliteStatement::bindBlob(int index, const std::vector<std::uint8_t>& value) {
    // A zero-length blob is still a blob, not NULL: record is NOT NULL.
    static const std::uint8_t none = 0;
    const void* bytes = value.empty() ? &none : value.data();
    if (sqlite3_bind_blob(statement_, index, bytes, static_cast<int>(value.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK) {
        fail("cannot bind");
    }
}

bool SqliteStatement::step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) {
        return true;
    }
    if (result == SQLITE_DONE) {
        return false;
    }
    fail("cannot run");
}

std::vector<std::uint8_t> SqliteStatement::blobColumn(int column) const {
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    // SQLite gives a null pointer for a zero-length blob as well as for NULL, so both come back
    // empty.
    if (bytes == nullptr) {
        return {};
    }
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

std::int64_t SqliteStatement::intColumn(int column) const {
    return sqlite3_column_int64(statement_, column);
}

std::string SqliteStatement::textColumn(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return text != nullptr
               ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
               : std::string();
}

void SqliteStatement::reset() {
    // The result only repeats an error that step has already thrown. Bindings survive a reset, so
    // they are set back to NULL separately.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

void SqliteStatement::fail(const std::string& what) const {
    // sqlite3_errmsg tells of the connection's latest call, so no other call on it may come
    // between the failure and this line.
    throw HistoryError(what + " \"" + sql_ + "\": " + sqlite3_errmsg(db_));
}

void executeSql(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // Copied first, because the message is SQLite's allocation and is freed before the throw.
        const std::string text = message != nullptr ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw HistoryError("cannot run \"" + sql + "\": " + text);
    }
}

}  // namespace standin
