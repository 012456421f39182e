// The device record as the runner shows it: a JSON line for --records and
// a short line for people watching the demo.
//
// The record is the plug-in's 46-byte little-endian layout: data id (4),
// 19 binary-input bytes, 4 IEEE 754 singles, the host's 7-byte time.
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
