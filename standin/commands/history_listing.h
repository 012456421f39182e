// zevo-host history: the saved rows of a history file, oldest first, as
// JSON lines (the --records line with "seq" and "savedAt" first) or CSV (a
// column per point), optionally following the rows a running host saves.
#pragma once

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

#include "standin/history/history_reader.h"

namespace standin {

enum class HistoryFormat { jsonLines, csv };

struct HistoryListingOptions {
    std::string historyPath;
    HistoryFilter filter;
    HistoryFormat format = HistoryFormat::jsonLines;
    bool follow = false;
};

// Waits up to `pause` for a stop; true when the listing is to end.
using StopWait = std::function<bool(std::chrono::milliseconds pause)>;

// Writes the rows to `out`, a line each, flushed as they come. Without
// follow it lists the rows saved when it started; with it, it goes on
// until `waitForStop` says stop. A row that is not a record is a line with
// its seq and an error, and the listing goes on. The exit status: 0, or 1
// when some row was not a record. Throws HistoryError when the history
// cannot be read.
int listHistory(const HistoryListingOptions& options, std::ostream& out, const StopWait& waitForStop);

// The CSV header line, without its line end.
std::string historyCsvHeader();

}  // namespace standin
