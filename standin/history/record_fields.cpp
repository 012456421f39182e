#include "standin/history/record_fields.h"

#include <cstring>

#include "device/vatu_korm1_Data_t.h"
#include "standin/host/ttime_text.h"

namespace standin {

static_assert(sizeof(vatu_korm1_Data_t) == kRecordSize, "the host reads the plug-in's own layout");
static_assert(vatu_korm1_Data_t::kBinaryInputs == kRecordBinaryInputs, "19 binary inputs");
static_assert(vatu_korm1_Data_t::kAnalogInputs == kRecordAnalogInputs, "4 analog inputs");

std::optional<RecordFields> decodeRecord(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() != kRecordSize) {
        return std::nullopt;
    }
    // The plug-in's layout is a header-only struct of byte arrays read
    // through its little-endian accessors: nothing of the plug-in is linked.
    vatu_korm1_Data_t record;
    std::memcpy(static_cast<void*>(&record), bytes.data(), sizeof record);
    RecordFields fields;
    fields.dataId = record.dataId();
    std::memcpy(fields.bi.data(), record.bi, sizeof record.bi);
    for (std::size_t j = 0; j < kRecordAnalogInputs; ++j) {
        fields.ai[j] = record.aiValue(j);
    }
    fields.time = ttimeText(record.time);
    return fields;
}

std::string notARecordReason(const std::vector<std::uint8_t>& bytes) {
    return std::to_string(bytes.size()) + " bytes, not a " + std::to_string(kRecordSize) + "-byte record";
}

}  // namespace standin
