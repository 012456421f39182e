// The device's data record: one snapshot of the equipment's 23 points, as
// posted to the host, saved to history and restored from it. Its 46 bytes
// are a storage format, so every field is kept as little-endian bytes and
// read through the accessors, never through a cast.
//
//   offset  size  field
//        0     4  data_id  unsigned 32-bit LE
//        4    19  bi       binary-input present values, one byte each
//       23    16  ai       4 analog-input REALs, IEEE 754 single, LE
//       39     7  time     the host's time value of the last round
#pragma once

#include <cstddef>
#include <cstdint>

#include "device/little_endian.h"

struct __attribute__((packed)) vatu_korm1_Data_t {
    static constexpr std::size_t kBinaryInputs = 19;
    static constexpr std::size_t kAnalogInputs = 4;
    static constexpr std::size_t kTimeBytes = 7;

    std::uint8_t data_id[4];
    std::uint8_t bi[kBinaryInputs];
    std::uint8_t ai[kAnalogInputs][4];
    std::uint8_t time[kTimeBytes];

    std::uint32_t dataId() const { return vatu::loadLe32(data_id); }
    void setDataId(std::uint32_t id) { vatu::storeLe32(data_id, id); }

    std::uint32_t aiBits(std::size_t index) const { return vatu::loadLe32(ai[index]); }
    void setAiBits(std::size_t index, std::uint32_t bits) { vatu::storeLe32(ai[index], bits); }
    float aiValue(std::size_t index) const { return vatu::floatFromBits(aiBits(index)); }
    void setAiValue(std::size_t index, float value) { setAiBits(index, vatu::floatBits(value)); }

    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(this); }
    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(this); }
};

static_assert(sizeof(vatu_korm1_Data_t) == 46, "the record is 46 bytes on every machine");
static_assert(offsetof(vatu_korm1_Data_t, bi) == 4, "bi starts at offset 4");
static_assert(offsetof(vatu_korm1_Data_t, ai) == 23, "ai starts at offset 23");
static_assert(offsetof(vatu_korm1_Data_t, time) == 39, "time starts at offset 39");
