#include "standin/commands/history_listing.h"

#include <cstdint>

#include "standin/history/record_fields.h"
#include "standin/history/record_text.h"

namespace standin {
namespace {

// Rows read per statement: a large history streams out in steps without
// one long read holding a snapshot.
constexpr std::size_t kBatchRows = 1000;
// How often --follow looks for new rows, as tail -f does.
constexpr std::chrono::milliseconds kFollowPause{250};

// RFC 4180: a field with a separator, a quote or a line end is quoted, its
// quotes doubled.
std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c == '"' ? "\"\"" : std::string(1, c);
    }
    return quoted + "\"";
}

std::string csvLine(const HistoryRow& row, bool& isRecord) {
    std::string line =
        std::to_string(row.seq) + "," + csvField(row.savedAt) + "," + std::to_string(row.dataId) + ",";
    const std::optional<RecordFields> record = decodeRecord(row.record);
    isRecord = record.has_value();
    if (!record) {
        // The time column says why; the points stay empty, so every line
        // has the header's columns.
        return line + csvField("error: " + notARecordReason(row.record)) +
               std::string(kRecordBinaryInputs + kRecordAnalogInputs, ',');
    }
    line += record->time;
    for (const std::uint8_t value : record->bi) {
        line += "," + std::to_string(value);
    }
    for (const float value : record->ai) {
        line += "," + analogText(value);
    }
    return line;
}

}  // namespace

std::string historyCsvHeader() {
    std::string header = "seq,savedAt,dataId,time";
    for (std::size_t k = 0; k < kRecordBinaryInputs; ++k) {
        header += "," + binaryInputKey(k);
    }
    for (std::size_t j = 0; j < kRecordAnalogInputs; ++j) {
        header += "," + analogInputKey(j);
    }
    return header;
}

int listHistory(const HistoryListingOptions& options, std::ostream& out, const StopWait& waitForStop) {
    HistoryReader reader(options.historyPath, options.filter);
    const bool csv = options.format == HistoryFormat::csv;
    if (csv) {
        out << historyCsvHeader() << '\n' << std::flush;
    }
    // Without --follow the listing is the history as it was at the start,
    // even while a host adds to it.
    const std::int64_t last = options.follow ? INT64_MAX : reader.lastSeq();
    std::int64_t after = 0;
    bool everyRowARecord = true;
    for (;;) {
        const std::vector<HistoryRow> rows = reader.rowsAfter(after, kBatchRows);
        for (const HistoryRow& row : rows) {
            if (row.seq > last) {
                return everyRowARecord ? 0 : 1;
            }
            bool isRecord = true;
            if (csv) {
                out << csvLine(row, isRecord) << '\n';
            } else {
                isRecord = decodeRecord(row.record).has_value();
                out << historyJsonLine(row) << '\n';
            }
            everyRowARecord = everyRowARecord && isRecord;
            after = row.seq;
        }
        out << std::flush;
        if (rows.size() == kBatchRows) {
            continue;
        }
        if (!options.follow || waitForStop(kFollowPause)) {
            return everyRowARecord ? 0 : 1;
        }
    }
}

}  // namespace standin
