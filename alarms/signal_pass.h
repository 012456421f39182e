// Pieces of the mode-1 pass, which hands every dictionary signal's current
// value to the host's threshold check and to the analogue change report.
#pragma once

#include <string>

#include <json/value.h>

namespace vatu {

// The host checks a signal's thresholds under an ID of its own: the signal
// ID with the characters at positions 3 and 8 set to '6' and '1'. Writes it
// into `checkId` (whose buffer is reused from one signal to the next) and
// returns true; a signal ID too short to have both positions has no such
// ID, and the result is false.
bool formAlarmCheckId(const std::string& signalId, std::string& checkId);

// The current value under `key` in the table of current values, looked up
// so that a missing key is added as null (and a null table becomes an
// object). True with `value` set when a number is there; false for null and
// for anything that is not a number (text, true/false, array, object),
// which the pass skips like a missing value.
bool currentNumber(Json::Value& currentValues, const std::string& key, float& value);

}  // namespace vatu
