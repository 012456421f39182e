/*
 * Turns a posted buffer into a JSON object or into a short line for people. Both forms check the
 * length first: the fixed offsets are read only in a buffer of exactly 46 bytes, and any other
 * length falls back to hex. Analog values are rebuilt from their bytes and then written as text,
 * where a NaN or infinity becomes null in the JSON but stays readable in the summary.
 */
#include "standin/runner/record_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "standin/host/ttime_text.h"

namespace standin {
namespace {

// The parts lie end to end: binary inputs at 4 to 22, four singles of 4 bytes at 23 to 38, the
// time from 39 to the end at 45.
constexpr std::size_t kRecordSize = 46;
constexpr std::size_t kBinaryOffset = 4;
constexpr std::size_t kBinaryCount = 19;
constexpr std::size_t kAnalogOffset = 23;
constexpr std::size_t kAnalogCount = 4;
constexpr std::size_t kTimeOffset = 39;

float analogValue(const std::vector<std::uint8_t>& record, std::size_t index)
{
    const std::uint8_t* at = record.data() + kAnalogOffset + 4 * index;
    // Least significant byte first, whatever the machine's own order: 00 00 BC 41 gives
    // 0x41BC0000, which is 23.5. The top byte is widened to unsigned before its shift, since as an
    // int it could run into the sign bit.
    const std::uint32_t bits = at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The shortest text that reads back as the same single: what the device
// measured, without the digits a conversion to double would add.
std::string analogText(float value)
{
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    char text[32];
    // to_chars writes no terminating zero, so the string is cut at result.ptr. The shortest form
    // of a single always fits in 32 characters.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// JSON has no NaN or infinity: such a point is null, and the line's hex
// keeps its bits.
std::string analogJson(float value) { return std::isfinite(value) ? analogText(value) : "null"; }

template <typename Format>
std::string joined(std::size_t count, const char* separator, Format format)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0) {
            text += separator;
        }
        text += format(i);
    }
    return text;
}

}  // namespace

std::string hexText(const std::vector<std::uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

std::string recordJsonLine(std::uint32_t dataId, int dataType, const std::vector<std::uint8_t>& bytes)
{
    std::string line = "{\"dataId\":" + std::to_string(dataId) + ",\"dataType\":" + std::to_string(dataType);
    if (bytes.size() == kRecordSize) {
        line += ",\"bi\":[" + joined(kBinaryCount, ",", [&](std::size_t k) {
            return std::to_string(bytes[kBinaryOffset + k]);
        }) + "]";
        line += ",\"ai\":[" + joined(kAnalogCount, ",", [&](std::size_t j) {
            return analogJson(analogValue(bytes, j));
        }) + "]";
        line += ",\"time\":\"" + ttimeText(bytes.data() + kTimeOffset) + "\"";
    }
    return line + ",\"hex\":\"" + hexText(bytes) + "\"}";
}

std::string recordSummary(std::uint32_t dataId, const std::vector<std::uint8_t>& bytes)
{
    std::string line = "record " + std::to_string(dataId);
    if (bytes.size() != kRecordSize) {
        return line + " (" + std::to_string(bytes.size()) + " bytes) " + hexText(bytes);
    }
    // A binary input is 0 or 1, so one digit each reads as a row of lamps.
    line += " " + ttimeText(bytes.data() + kTimeOffset) + " bi=";
    line += joined(kBinaryCount, "", [&](std::size_t k) {
        const unsigned value = bytes[kBinaryOffset + k];
        // Brackets keep a larger value from reading as several inputs: 0, 1, 12 gives 01[12].
        return value < 10 ? std::to_string(value) : "[" + std::to_string(value) + "]";
    });
    line += " ai=[" + joined(kAnalogCount, ", ", [&](std::size_t j) {
        return analogText(analogValue(bytes, j));
    }) + "]";
    return line;
}

}  // namespace standin
