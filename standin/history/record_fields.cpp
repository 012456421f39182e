/*
 * Decodes a record's bytes into typed fields and maps point keys to positions. Exact length is the
 * one test a record must pass: another length gives nullopt, which notARecordReason puts into
 * words. decodeRecord leaves the analog values to decodeAnalogInputs, which also works alone.
 */
#include "standin/history/record_fields.h"

#include <cstring>

#include "standin/host/ttime_text.h"

namespace standin {
namespace {

std::uint32_t littleEndian32(const std::uint8_t* bytes) {
    // Built by shifts, so the host's byte order does not matter: 00 00 80 3F gives 0x3F800000.
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

}  // namespace

std::string binaryInputKey(std::size_t index) {
    return "bi" + std::to_string(kFirstBinaryInput + index);
}

std::string analogInputKey(std::size_t index) {
    return "ai" + std::to_string(kFirstAnalogInput + index);
}

// One numbering for both kinds: analog input 0 follows the last binary one, at
// kRecordBinaryInputs. Keys must match exactly, so a zero-padded number finds nothing.
std::optional<std::size_t> recordPointIndex(const std::string& key) {
    for (std::size_t k = 0; k < kRecordBinaryInputs; ++k) {
        if (binaryInputKey(k) == key) {
            return k;
        }
    }
    for (std::size_t j = 0; j < kRecordAnalogInputs; ++j) {
        if (analogInputKey(j) == key) {
            return kRecordBinaryInputs + j;
        }
    }
    return std::nullopt;
}

std::optional<RecordFields> decodeRecord(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() != kRecordSize) {
        return std::nullopt;
    }
    RecordFields fields;
    fields.dataId = littleEndian32(bytes.data() + kRecordDataIdOffset);
    std::memcpy(fields.bi.data(), bytes.data() + kRecordBinaryInputsOffset, kRecordBinaryInputs);
    // Holds a value here, since the length was checked above.
    fields.ai = *decodeAnalogInputs(bytes);
    fields.time = ttimeText(bytes.data() + kRecordTimeOffset);
    return fields;
}

std::optional<std::array<float, kRecordAnalogInputs>> decodeAnalogInputs(
    const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() != kRecordSize) {
        return std::nullopt;
    }
    std::array<float, kRecordAnalogInputs> values{};
    for (std::size_t j = 0; j < kRecordAnalogInputs; ++j) {
        const std::uint32_t bits = littleEndian32(bytes.data() + kRecordAnalogInputsOffset + 4 * j);
        // Copies the bit pattern, not the number: 0x3F800000 becomes 1.0f.
        std::memcpy(&values[j], &bits, sizeof bits);
    }
    return values;
}

std::string notARecordReason(const std::vector<std::uint8_t>& bytes) {
    return std::to_string(bytes.size()) + " bytes, not a " + std::to_string(kRecordSize) + "-byte record";
}

}  // namespace standin
