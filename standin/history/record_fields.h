// The one reader of the plug-in's 46-byte record in the stand-in host: the
// records file, the history listing, the live view and the forwarder's
// checks all take a record's fields from here. It is the host's own, as a
// host reads a stored format, not through the plug-in's struct; a test
// holds the two layouts equal (tests/runner/record_fields_test.cpp).
//
//   offset  size  field
//        0     4  data id, unsigned 32-bit little-endian
//        4    19  binary inputs 3000253..3000271, one byte each
//       23    16  analog inputs 3000244..3000247, IEEE 754 single LE each
//       39     7  the host's time value of the round
//
// Pure: bytes in, fields out; a buffer of any other length is no record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace standin {

// The type number the plug-in posts its records with (SendSP's dataType).
// The history keeps records without it: every 46-byte record there is one
// of these.
constexpr int kRecordDataType = 5156;

constexpr std::size_t kRecordSize = 46;
constexpr std::size_t kRecordBinaryInputs = 19;
constexpr std::size_t kRecordAnalogInputs = 4;
constexpr std::size_t kRecordTimeBytes = 7;
// Where each field starts; each follows the one before it with no gap.
constexpr std::size_t kRecordDataIdOffset = 0;
constexpr std::size_t kRecordBinaryInputsOffset = kRecordDataIdOffset + 4;
constexpr std::size_t kRecordAnalogInputsOffset = kRecordBinaryInputsOffset + kRecordBinaryInputs;
constexpr std::size_t kRecordTimeOffset = kRecordAnalogInputsOffset + 4 * kRecordAnalogInputs;
static_assert(kRecordTimeOffset + kRecordTimeBytes == kRecordSize, "the fields fill the record");
// Instances of the first point of each kind; the others follow in order.
constexpr std::uint32_t kFirstBinaryInput = 3000253;
constexpr std::uint32_t kFirstAnalogInput = 3000244;

struct RecordFields {
    std::uint32_t dataId = 0;
    std::array<std::uint8_t, kRecordBinaryInputs> bi{};
    std::array<float, kRecordAnalogInputs> ai{};
    // "YYYY-MM-DDTHH:MM:SS", or all zeros for a record that never completed
    // a round.
    std::string time;
};

// The key of the binary or analog input at `index` of the record, as the
// history's CSV header and the central table name its column:
// "bi3000253" ... "bi3000271", "ai3000244" ... "ai3000247".
std::string binaryInputKey(std::size_t index);
std::string analogInputKey(std::size_t index);
// The point whose key is `key`, as its index in the record's order (the
// binary inputs, then the analog inputs); nothing for no point's key.
std::optional<std::size_t> recordPointIndex(const std::string& key);

// The fields of `bytes`, or nothing when they are not 46 bytes.
std::optional<RecordFields> decodeRecord(const std::vector<std::uint8_t>& bytes);

// Only its analog inputs: what a scrape of every device's latest values
// takes, without the time's text.
std::optional<std::array<float, kRecordAnalogInputs>> decodeAnalogInputs(
    const std::vector<std::uint8_t>& bytes);

// Why `bytes` is no record, for a line that stands in its place:
// "12 bytes, not a 46-byte record".
std::string notARecordReason(const std::vector<std::uint8_t>& bytes);

}  // namespace standin
