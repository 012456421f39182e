// The device record as the runner shows it: a JSON line for --records and
// a short line for people watching the demo.
//
// The record is the plug-in's 46-byte layout (device/vatu_korm1_Data_t.h):
// data id, 19 binary inputs, 4 analog inputs, the host's time value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

// {"dataId":300,"dataType":5156,"bi":[...19],"ai":[...4],"time":"...","hex":"..."}
// A posted buffer that is not a record of 46 bytes gets only its hex.
std::string recordJsonLine(std::uint32_t dataId, int dataType, const std::vector<std::uint8_t>& bytes);

// record 300 2026-12-21T09:00:05 bi=0101000000000000000 ai=[23.5, 1.25, 0, -4]
std::string recordSummary(std::uint32_t dataId, const std::vector<std::uint8_t>& bytes);

// Two lowercase hex digits per byte, nothing between them.
std::string hexText(const std::vector<std::uint8_t>& bytes);

}  // namespace standin
