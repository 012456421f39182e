// The device record as the stand-in host shows it: the JSON line of
// --records (which the history listing extends), a short line for people
// watching the demo, and the texts of single fields. The fields come from
// standin/history/record_fields.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

struct HistoryRow;

// {"dataId":300,"dataType":5156,"bi":[...19],"ai":[...4],"time":"...","hex":"..."}
// A posted buffer that is not a record of 46 bytes gets only its hex.
std::string recordJsonLine(std::uint32_t dataId, int dataType, const std::vector<std::uint8_t>& bytes);

// A saved row as `zevo-host history` lists it and the live view's history
// answers it: the --records line with "seq" and "savedAt" first; a row
// that is no record has its seq, savedAt, dataId, an "error" and its hex.
std::string historyJsonLine(const HistoryRow& row);

// record 300 2026-12-21T09:00:05 bi=0101000000000000000 ai=[23.5, 1.25, 0, -4]
std::string recordSummary(std::uint32_t dataId, const std::vector<std::uint8_t>& bytes);

// The shortest text that reads back as the same single (what the device
// measured, without the digits a conversion to double would add); "nan",
// "inf" and "-inf" for the values JSON cannot carry.
std::string analogText(float value);

// Two lowercase hex digits per byte, nothing between them.
std::string hexText(const std::vector<std::uint8_t>& bytes);

}  // namespace standin
