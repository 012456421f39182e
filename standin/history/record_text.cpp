/*
 * Turns a device record into text: a JSON line, a history line that extends it, a summary for
 * people, and the texts of single values. The line builders try decodeRecord first and fall back
 * to the raw bytes as hex when the buffer is no record, so a buffer of the wrong length still
 * gives a line. The same helpers join the input lists and write the hex for these lines.
 */
#include "standin/history/record_text.h"

#include <charconv>
#include <cmath>

#include <json/json.h>

#include "standin/history/history_reader.h"
#include "standin/history/record_fields.h"

namespace standin {
namespace {

// JSON has no NaN or infinity: such a point is null, and the line's hex
// keeps its bits.
std::string analogJson(float value) {
    return std::isfinite(value) ? analogText(value) : "null";
}

// Calls format with each index from 0 to count - 1 and puts the separator only between results, so
// a count of 0 gives an empty text. An empty separator runs the results together, as the summary's
// binary inputs need.
template <typename Format>
std::string joined(std::size_t count, const char* separator, Format format) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0) {
            text += separator;
        }
        text += format(i);
    }
    return text;
}

std::string jsonString(const std::string& text) {
    // The result already has its surrounding quotes, so callers add none.
    return Json::valueToQuotedString(text.c_str());
}

}  // namespace

std::string historyJsonLine(const HistoryRow& row) {
    const std::string head =
        "{\"seq\":" + std::to_string(row.seq) + ",\"savedAt\":" + jsonString(row.savedAt) + ",";
    // Checked here although recordJsonLine decodes the bytes again: a row that fails needs an
    // error in its line and carries no dataType.
    if (!decodeRecord(row.record)) {
        return head + "\"dataId\":" + std::to_string(row.dataId) +
               ",\"error\":" + jsonString(notARecordReason(row.record)) + ",\"hex\":\"" +
               hexText(row.record) + "\"}";
    }
    // The --records line of the same record, "{" dropped.
    return head +
           recordJsonLine(static_cast<std::uint32_t>(row.dataId), kRecordDataType, row.record).substr(1);
}

std::string analogText(float value) {
    // Handled before to_chars so that a NaN reads the same whatever its sign bit.
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    // to_chars writes no terminating zero, so the text ends at result.ptr. The shortest form of a
    // single fits easily: -1.1754944e-38 takes 14 characters.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string hexText(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        // The high half goes first: 0x2c gives "2c".
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

std::string recordJsonLine(std::uint32_t dataId, int dataType, const std::vector<std::uint8_t>& bytes) {
    std::string line = "{\"dataId\":" + std::to_string(dataId) + ",\"dataType\":" + std::to_string(dataType);
    if (const std::optional<RecordFields> record = decodeRecord(bytes)) {
        line += ",\"bi\":[" +
                joined(record->bi.size(), ",", [&](std::size_t k) { return std::to_string(record->bi[k]); }) +
                "]";
        line += ",\"ai\":[" +
                joined(record->ai.size(), ",", [&](std::size_t j) { return analogJson(record->ai[j]); }) +
                "]";
        line += ",\"time\":\"" + record->time + "\"";
    }
    return line + ",\"hex\":\"" + hexText(bytes) + "\"}";
}

std::string recordSummary(std::uint32_t dataId, const std::vector<std::uint8_t>& bytes) {
    std::string line = "record " + std::to_string(dataId);
    const std::optional<RecordFields> record = decodeRecord(bytes);
    if (!record) {
        return line + " (" + std::to_string(bytes.size()) + " bytes) " + hexText(bytes);
    }
    // A binary input is 0 or 1, so one digit each reads as a row of lamps.
    line += " " + record->time + " bi=";
    line += joined(record->bi.size(), "", [&](std::size_t k) {
        const unsigned value = record->bi[k];
        // Brackets keep a longer value from reading as several inputs: 1, 12, 0 gives 1[12]0.
        return value < 10 ? std::to_string(value) : "[" + std::to_string(value) + "]";
    });
    line += " ai=[" +
            joined(record->ai.size(), ", ", [&](std::size_t j) { return analogText(record->ai[j]); }) + "]";
    return line;
}

}  // namespace standin
