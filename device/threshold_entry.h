// The tables a device builds from its settings and dictionary files.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <utility>

namespace vatu {

// One row of a threshold table: (alarm ID, limit, recovery value, active,
// alarm level). The active flag is the row's alarm state between rounds.
using ThresholdEntry = std::tuple<std::string, float, float, bool, int>;
enum ThresholdField { kAlarmId = 0, kLimit = 1, kRecoveryValue = 2, kActive = 3, kAlarmLevel = 4 };

// Signal name to its row.
using ThresholdMap = std::map<std::string, ThresholdEntry>;

// Signal key to (signal ID, signal name).
using AiSignalMap = std::map<std::string, std::pair<std::string, std::string>>;

using TextMap = std::map<std::string, std::string>;

}  // namespace vatu
