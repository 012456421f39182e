// Four-level threshold evaluation: each row of a threshold table watches one
// signal, enters its alarm state at the limit and leaves it at the separate
// recovery value, so a value hovering near the limit does not flap.
#pragma once

#include <string>

#include <json/value.h>

#include "device/threshold_entry.h"

namespace vatu {

// What the host hears about an evaluated row. Kept from row to row so that a
// pass over a large table reuses the buffers instead of allocating.
struct ThresholdRowTexts {
    std::string valueText;
    std::string description;  // empty while the row is not active
};

// The member `key` of the table of current values when it holds a number;
// null for a missing member and for anything that is not a number. Never
// adds a member.
const Json::Value* numericMember(const Json::Value& currentValues, const std::string& key);

// Moves the row's active flag at most one step for `value` (an upper row
// activates at value >= limit and recovers at value <= recovery value, a
// lower row the other way round; a NaN moves nothing) and writes the value's
// text and, while the row is active, its description.
void evaluateThresholdRow(ThresholdEntry& row, float value, bool upper, ThresholdRowTexts& texts);

}  // namespace vatu
