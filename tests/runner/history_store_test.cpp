// The history store against a real SQLite file: the table a user's tools
// read, one committed row per save, the newest row per device, and files
// that are not a history.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>
#include <string>
#include <vector>

#include "standin/history/history_store.h"
#include "tests/support/history_rows.h"
#include "tests/support/scratch_directory.h"

namespace {

using standin::HistoryError;
using standin::HistoryStore;
using Bytes = std::vector<std::uint8_t>;
using testing_support::queryRows;

Bytes recordOf(std::uint8_t fill) {
    return Bytes(46, fill);
}

// SQLite's hex() of recordOf: the byte's two digits 46 times.
std::string hexOfFill(const std::string& digits) {
    std::string hex;
    for (int i = 0; i < 46; ++i) {
        hex += digits;
    }
    return hex;
}

class HistoryStoreTest : public testing::Test {
protected:
    testing_support::ScratchDirectory scratch;
    const std::string path = scratch.file("history.db");
};

TEST_F(HistoryStoreTest, TableIsTheOneUsersQuery) {
    HistoryStore store(path);
    // name, type, not null, primary key
    EXPECT_EQ(queryRows(path, "SELECT name, type, \"notnull\", pk FROM pragma_table_info('history')"),
              (std::vector<std::vector<std::string>>{{"seq", "INTEGER", "0", "1"},
                                                     {"data_id", "INTEGER", "1", "0"},
                                                     {"saved_at", "TEXT", "1", "0"},
                                                     {"record", "BLOB", "1", "0"}}));
}

TEST_F(HistoryStoreTest, EverySaveIsARowVisibleToOtherReadersAtOnce) {
    HistoryStore store(path);
    store.append(300, "2026-12-21T09:00:00", recordOf(1));
    store.append(301, "2026-12-21T09:00:01", recordOf(2));
    store.append(300, "2026-12-21T09:00:05", recordOf(3));

    // A second connection sees the rows while the store stays open: each
    // save committed on its own.
    EXPECT_EQ(queryRows(path, "SELECT seq, data_id, saved_at, hex(record) FROM history ORDER BY seq"),
              (std::vector<std::vector<std::string>>{{"1", "300", "2026-12-21T09:00:00", hexOfFill("01")},
                                                     {"2", "301", "2026-12-21T09:00:01", hexOfFill("02")},
                                                     {"3", "300", "2026-12-21T09:00:05", hexOfFill("03")}}));
}

TEST_F(HistoryStoreTest, LatestIsTheNewestRowOfThatDevice) {
    Bytes varied(46);
    for (std::size_t i = 0; i < varied.size(); ++i) {
        varied[i] = static_cast<std::uint8_t>(i * 37);
    }
    {
        HistoryStore store(path);
        EXPECT_FALSE(store.latest(300));
        store.append(300, "2026-12-21T09:00:00", recordOf(1));
        store.append(300, "2026-12-21T09:00:05", varied);
        store.append(301, "2026-12-21T09:00:06", recordOf(9));
        EXPECT_EQ(store.latest(300), varied);
    }
    // Reopened, as a restart finds it; an older clock text does not matter,
    // the order of saving does.
    HistoryStore store(path);
    store.append(301, "2020-01-01T00:00:00", recordOf(4));
    EXPECT_EQ(store.latest(300), varied);
    EXPECT_EQ(store.latest(301), recordOf(4));
    EXPECT_FALSE(store.latest(302));
}

TEST_F(HistoryStoreTest, RecordsOfAnyLengthKeepTheirBytes) {
    HistoryStore store(path);
    store.append(7, "t", Bytes{});
    EXPECT_EQ(store.latest(7), Bytes{});
    const Bytes withZeros = {0, 0, 0x80, 0x3F, 0, 0xFF};
    store.append(7, "t", withZeros);
    EXPECT_EQ(store.latest(7), withZeros);
}

TEST_F(HistoryStoreTest, RefusesFilesThatAreNoHistory) {
    {
        std::ofstream text(path);
        text << "these are someone's notes, not a database\n";
    }
    EXPECT_THROW(HistoryStore{path}, HistoryError);
    EXPECT_THROW(HistoryStore{scratch.file("missing/dir/history.db")}, HistoryError);

    const std::string other = scratch.file("other.db");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE history(id INTEGER)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    // A table of that name with other columns is someone else's.
    try {
        HistoryStore store(other);
        FAIL() << "a history table without data_id was taken";
    } catch (const HistoryError& error) {
        EXPECT_NE(std::string(error.what()).find(other), std::string::npos) << error.what();
    }
}

}  // namespace
