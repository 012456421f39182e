// Mode 5: the four threshold tables that each round evaluates, built from
// the settings member thresholdSetting.
#pragma once

#include <json/value.h>

#include "device/threshold_entry.h"

namespace vatu {

struct ThresholdTables {
    ThresholdMap& up;
    ThresholdMap& up2;
    ThresholdMap& low;
    ThresholdMap& low2;
};

// Empties the four tables and fills them again from `thresholdSetting` (null
// when the settings lack it), every row inactive. The caller holds the lock
// that the round passes hold while they evaluate the tables.
void buildThresholdTables(const Json::Value* thresholdSetting, const ThresholdTables& tables);

}  // namespace vatu
