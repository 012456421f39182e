// A prepared SQLite statement that finalises itself, with SQLite's error
// codes turned into HistoryError exceptions that say what failed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace standin {

class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const std::string& sql);
    ~SqliteStatement();

    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void bindInt(int index, std::int64_t value);
    void bindText(int index, const std::string& value);
    void bindBlob(int index, const std::vector<std::uint8_t>& value);

    // Runs the statement to its next row: true when a row is there to read,
    // false when the statement is done.
    bool step();
    std::vector<std::uint8_t> blobColumn(int column) const;
    std::int64_t intColumn(int column) const;
    std::string textColumn(int column) const;

    // Makes the statement ready for new bindings.
    void reset();

private:
    [[noreturn]] void fail(const std::string& what) const;

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
    std::string sql_;
};

// Runs SQL that returns no rows of interest (schema, pragmas).
void executeSql(sqlite3* db, const std::string& sql);

}  // namespace standin
