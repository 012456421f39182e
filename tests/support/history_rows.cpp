/*
 * Lets tests look into and alter an SQLite database file from outside the code that writes it.
 * Each call opens its own connection and closes it before returning or throwing, so no handle is
 * left to the caller. Failures come back as std::runtime_error with SQLite's reason, or "cannot
 * open" when a query cannot open the file.
 */
#include "tests/support/history_rows.h"

#include <sqlite3.h>

#include <stdexcept>

namespace testing_support {

std::vector<std::vector<std::string>> queryRows(const std::string& databasePath, const std::string& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it must be closed too;
        // closing null does nothing.
        sqlite3_close(db);
        throw std::runtime_error(databasePath + ": cannot open");
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        // Copied before the close, because the text belongs to the connection.
        const std::string reason = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error(sql + ": " + reason);
    }
    std::vector<std::vector<std::string>> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const unsigned char* text = sqlite3_column_text(statement, i);
            // SQL NULL gives a null pointer and becomes the word NULL, the same as a stored text
            // 'NULL'.
            row.push_back(text != nullptr ? reinterpret_cast<const char*>(text) : "NULL");
        }
        rows.push_back(row);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

void changeRows(const std::string& databasePath, const std::string& sql) {
    sqlite3* db = nullptr;
    char* message = nullptr;
    const bool opened =
        sqlite3_open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    const bool done = opened && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
    // Taken before the free and the close that end the life of both texts. After a failed open
    // there is no exec message, so the connection's own is used.
    const std::string reason = message != nullptr ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    sqlite3_close(db);
    if (!done) {
        throw std::runtime_error(databasePath + ": " + sql + ": " + reason);
    }
}

std::vector<std::string> savedRecordsHex(const std::string& databasePath, unsigned dataId) {
    std::vector<std::string> records;
    // Hex keeps binary records whole as text, zero bytes included: the octets 0A 1B come back as
    // "0a1b".
    for (const auto& row : queryRows(databasePath, "SELECT lower(hex(record)) FROM history WHERE data_id = " +
                                                       std::to_string(dataId) + " ORDER BY seq")) {
        records.push_back(row[0]);
    }
    return records;
}

}  // namespace testing_support
