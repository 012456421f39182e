// The record's bytes are a storage format: each field must sit at its
// offset in little-endian order on every machine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "device/vatu_korm1_Data_t.h"

namespace {

// Copies the whole object, so an index in the result is an offset in the record.
std::vector<std::uint8_t> bytesOf(const vatu_korm1_Data_t& record) {
    return std::vector<std::uint8_t>(record.bytes(), record.bytes() + sizeof record);
}

// Clears every byte, so that whatever a test finds non-zero was put there by its own setter calls.
vatu_korm1_Data_t zeroRecord() {
    vatu_korm1_Data_t record;
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    return record;
}

TEST(RecordLayout, DataIdIsLittleEndianAtOffsetZero) {
    vatu_korm1_Data_t record = zeroRecord();
    // 300 is 0x012C, so the low byte 2C comes first, then 01 and two zeros.
    record.setDataId(300);
    const auto bytes = bytesOf(record);
    EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4)),
              (std::vector<std::uint8_t>{0x2C, 0x01, 0x00, 0x00}));
    EXPECT_EQ(record.dataId(), 300u);

    // 300 leaves the upper two bytes zero; this value fills all four, which shows the order at
    // both ends.
    record.setDataId(0x12345678);
    EXPECT_EQ(bytesOf(record)[0], 0x78);
    EXPECT_EQ(bytesOf(record)[3], 0x12);
}

TEST(RecordLayout, FirstAnalogValueLeavesItsNeighboursAlone) {
    vatu_korm1_Data_t record = zeroRecord();
    // The last binary input, at offset 4 + 18 = 22, directly before the first analog value.
    record.bi[18] = 0xAA;
    // Written before value 0, so that a write of value 0 running past its four bytes would damage
    // this one and show.
    record.setAiValue(1, -2.0f);  // C0 00 00 00
    record.setAiValue(0, 1.0f);
    const auto bytes = bytesOf(record);
    EXPECT_EQ(bytes[22], 0xAA);
    EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin() + 23, bytes.begin() + 27)),
              (std::vector<std::uint8_t>{0x00, 0x00, 0x80, 0x3F}));
    EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin() + 27, bytes.begin() + 31)),
              (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0xC0}));
}

TEST(RecordLayout, EveryPointAtItsOffset) {
    for (std::size_t k = 0; k < vatu_korm1_Data_t::kBinaryInputs; ++k) {
        vatu_korm1_Data_t record = zeroRecord();
        record.bi[k] = 1;
        const auto bytes = bytesOf(record);
        for (std::size_t offset = 0; offset < bytes.size(); ++offset) {
            // Looks at every offset, not just the one set: a write that also touched another byte
            // would fail.
            EXPECT_EQ(bytes[offset], offset == 4 + k ? 1 : 0) << "bi " << k << " offset " << offset;
        }
    }
    // 23.5 is 0x41BC0000.
    for (std::size_t j = 0; j < vatu_korm1_Data_t::kAnalogInputs; ++j) {
        vatu_korm1_Data_t record = zeroRecord();
        record.setAiValue(j, 23.5f);
        const auto bytes = bytesOf(record);
        // Four id bytes and 19 binary inputs come before the analog values, so value 1 starts at
        // 23 + 4 = 27.
        const std::size_t at = 23 + 4 * j;
        EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin() + at, bytes.begin() + at + 4)),
                  (std::vector<std::uint8_t>{0x00, 0x00, 0xBC, 0x41}))
            << "ai " << j;
        // 23.5 has an exact float form, so plain equality holds.
        EXPECT_EQ(record.aiValue(j), 23.5f);
    }
    EXPECT_EQ(offsetof(vatu_korm1_Data_t, time), 39u);
    // The time ends the record: 39 + 7 = 46 bytes.
    EXPECT_EQ(sizeof(vatu_korm1_Data_t::time), 7u);
}

TEST(RecordLayout, AnalogBitsAreCopiedUnchanged) {
    // A signalling NaN and negative zero must come back bit for bit: the
    // record copies what the equipment sent, it converts nothing.
    for (const std::uint32_t bits : {0x7FA00001u, 0x80000000u, 0x7F800000u, 0xFF800000u}) {
        vatu_korm1_Data_t record = zeroRecord();
        // Passed as an integer because handling a signalling NaN as a float may change its bits.
        record.setAiBits(2, bits);
        EXPECT_EQ(record.aiBits(2), bits);
        const auto bytes = bytesOf(record);
        // Value 2 takes offsets 31 to 34, from 23 + 4 * 2. For 0x7FA00001 the first is 01 and the
        // last 7F.
        EXPECT_EQ(bytes[31], bits & 0xFF);
        EXPECT_EQ(bytes[34], bits >> 24);
    }
}

}  // namespace
