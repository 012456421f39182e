// How the runner shows a posted record: the --records line field by field
// from the record's bytes, and the demo's short line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "standin/history/record_text.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Shifting the bits out puts the lowest byte first whatever the byte order of the machine: 1.0f is
// 0x3F800000 and is stored as 00 00 80 3f.
void putFloat(Bytes& record, std::size_t offset, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i) {
        record[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
}

// Data id 300, binary inputs alternating from 1, the given analog values,
// and the host time 2026-12-21 09:00:05.
Bytes sampleRecord(const float (&analog)[4]) {
    // The 46 bytes are 4 of id, 19 binary inputs from offset 4, four floats at 23, 27, 31 and 35,
    // and 7 of time from 39.
    Bytes record(46, 0);
    record[0] = 0x2C;
    record[1] = 0x01;
    for (std::size_t k = 0; k < 19; ++k) {
        record[4 + k] = static_cast<std::uint8_t>((k + 1) % 2);
    }
    for (std::size_t j = 0; j < 4; ++j) {
        putFloat(record, 23 + 4 * j, analog[j]);
    }
    // The year takes two bytes, lowest first: 0x07EA is 2026. Month, day, hour, minute and second
    // take one each.
    const std::uint8_t time[] = {0xEA, 0x07, 12, 21, 9, 0, 5};
    std::memcpy(record.data() + 39, time, sizeof time);
    return record;
}

TEST(RecordTextTest, RecordLineDecodesEveryField) {
    const Bytes record = sampleRecord({1.0f, 23.5f, 0.1f, -1000000.0f});
    EXPECT_EQ(standin::recordJsonLine(300, 5156, record),
              "{\"dataId\":300,\"dataType\":5156,"
              "\"bi\":[1,0,1,0,1,0,1,0,1,0,1,0,1,0,1,0,1,0,1],"
              "\"ai\":[1,23.5,0.1,-1e+06],"
              "\"time\":\"2026-12-21T09:00:05\","
              "\"hex\":\"2c010000010001000100010001000100010001000100010000803f0000bc41cdcccc3d002474c9"
              "ea070c15090005\"}");
}

TEST(RecordTextTest, PointsJsonCannotCarryAreNullButKeptInHex) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::string line = standin::recordJsonLine(300, 5156, sampleRecord({nan, inf, -inf, 2.0f}));
    EXPECT_NE(line.find("\"ai\":[null,null,null,2]"), std::string::npos) << line;
    // The floats keep their exact bits in the hex: 0x7FC00000 for nan, 0x7F800000 for inf and
    // 0xFF800000 for -inf, each lowest byte first.
    EXPECT_NE(line.find("0000c07f0000807f000080ff"), std::string::npos) << line;
}

TEST(RecordTextTest, BufferThatIsNoRecordGetsOnlyItsBytes) {
    // Two bytes are too short for a record, so bi, ai and time are left out. The data id 7 comes
    // from the argument, not the buffer.
    EXPECT_EQ(standin::recordJsonLine(7, 5156, Bytes{0xAB, 0x01}),
              "{\"dataId\":7,\"dataType\":5156,\"hex\":\"ab01\"}");
}

TEST(RecordTextTest, SummaryShowsTimeLampsAndValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Bytes record = sampleRecord({23.5f, 0.1f, nan, -4.0f});
    // Offset 22 is the last binary input, which would have been 1. The brackets keep 12 from being
    // read as two lamps.
    record[4 + 18] = 12;  // not a binary value: shown whole
    EXPECT_EQ(standin::recordSummary(300, record),
              "record 300 2026-12-21T09:00:05 bi=101010101010101010[12] ai=[23.5, 0.1, nan, -4]");
}

}  // namespace
