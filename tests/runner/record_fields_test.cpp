// The host's reader of the record against the plug-in's own struct: the
// same offsets and size, and a record the plug-in fills reads back field
// for field.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "device/vatu_korm1_Data_t.h"
#include "standin/history/record_fields.h"

namespace {

TEST(RecordFieldsTest, LayoutIsThePluginsOwn) {
    EXPECT_EQ(sizeof(vatu_korm1_Data_t), standin::kRecordSize);
    EXPECT_EQ(offsetof(vatu_korm1_Data_t, data_id), standin::kRecordDataIdOffset);
    EXPECT_EQ(offsetof(vatu_korm1_Data_t, bi), standin::kRecordBinaryInputsOffset);
    EXPECT_EQ(offsetof(vatu_korm1_Data_t, ai), standin::kRecordAnalogInputsOffset);
    EXPECT_EQ(offsetof(vatu_korm1_Data_t, time), standin::kRecordTimeOffset);
    EXPECT_EQ(vatu_korm1_Data_t::kBinaryInputs, standin::kRecordBinaryInputs);
    EXPECT_EQ(vatu_korm1_Data_t::kAnalogInputs, standin::kRecordAnalogInputs);
    EXPECT_EQ(vatu_korm1_Data_t::kTimeBytes, standin::kRecordTimeBytes);
}

TEST(RecordFieldsTest, RecordThePluginFillsReadsBackFieldForField) {
    vatu_korm1_Data_t record{};
    // Every byte of the id and of each value differs, so a field read at
    // the wrong offset or in the wrong byte order shows.
    record.setDataId(0x04030201);
    for (std::size_t k = 0; k < vatu_korm1_Data_t::kBinaryInputs; ++k) {
        record.bi[k] = static_cast<std::uint8_t>(k % 3 == 0);
    }
    const float analog[] = {-1.5f, 23.25f, 1e-3f, 123456.0f};
    for (std::size_t j = 0; j < vatu_korm1_Data_t::kAnalogInputs; ++j) {
        record.setAiValue(j, analog[j]);
    }
    const std::uint8_t time[] = {0xEA, 0x07, 12, 25, 13, 9, 25};
    std::memcpy(record.time, time, sizeof time);

    const std::vector<std::uint8_t> bytes(record.bytes(), record.bytes() + sizeof record);
    const auto fields = standin::decodeRecord(bytes);
    ASSERT_TRUE(fields.has_value());
    EXPECT_EQ(fields->dataId, 0x04030201u);
    for (std::size_t k = 0; k < standin::kRecordBinaryInputs; ++k) {
        EXPECT_EQ(fields->bi[k], record.bi[k]) << "binary input " << k;
    }
    for (std::size_t j = 0; j < standin::kRecordAnalogInputs; ++j) {
        EXPECT_EQ(fields->ai[j], analog[j]) << "analog input " << j;
    }
    EXPECT_EQ(fields->time, "2026-12-25T13:09:25");
}

}  // namespace
