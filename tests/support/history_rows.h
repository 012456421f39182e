// Reading a history file with SQLite directly, as a user's tools do, to
// check what the runner wrote without going through its own store.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// Every row of `sql`'s result, each column as text (NULL as "NULL").
std::vector<std::vector<std::string>> queryRows(const std::string& databasePath, const std::string& sql);

// Runs `sql` on the file as a user's sqlite3 shell would (to damage it).
void changeRows(const std::string& databasePath, const std::string& sql);

// The saved records of one device, oldest first, as lowercase hex.
std::vector<std::string> savedRecordsHex(const std::string& databasePath, unsigned dataId);

}  // namespace testing_support
