// The equipment's points that a pass reads, in record order: element k of
// `bi` is binary-input 3000253 + k, element j of `ai` is analog-input
// 3000244 + j; each read is of the whole present-value property.
#pragma once

#include <array>
#include <cstdint>

#include "device/vatu_korm1_Data_t.h"
#include "host/BACnetEnums.h"

namespace vatu {

constexpr std::array<std::uint32_t, vatu_korm1_Data_t::kBinaryInputs> kBinaryInputInstances = {
    3000253, 3000254, 3000255, 3000256, 3000257, 3000258, 3000259, 3000260, 3000261, 3000262,
    3000263, 3000264, 3000265, 3000266, 3000267, 3000268, 3000269, 3000270, 3000271,
};

constexpr std::array<std::uint32_t, vatu_korm1_Data_t::kAnalogInputs> kAnalogInputInstances = {
    3000244,
    3000245,
    3000246,
    3000247,
};

constexpr BACNET_PROPERTY_ID kPolledProperty = PROP_PRESENT_VALUE;
constexpr std::uint32_t kPolledArrayIndex = BACNET_ARRAY_ALL;
constexpr unsigned kPauseSeconds = 5;

}  // namespace vatu
