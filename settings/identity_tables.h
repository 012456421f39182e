// Mode 3: per settings key, the signal's name and its identity text (alarm
// ID, ID and signal number), logged with the level and value that the host
// keeps for that key. Nothing in a round reads these tables.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <json/value.h>

#include "device/threshold_entry.h"

namespace vatu {

// `thresholdSetting` is the settings member of that name, null when the
// settings lack it. Adds to `signalNames` and `signalIds`, replacing entries
// under the same key. Looking a key up in `hostLevels` and `hostValues` for
// the log adds it to them, at 0, when the host has not.
void buildIdentityTables(const Json::Value* thresholdSetting, std::uint32_t dataId, TextMap& signalIds,
                         TextMap& signalNames, std::map<std::string, int>& hostLevels,
                         std::map<std::string, float>& hostValues);

}  // namespace vatu
