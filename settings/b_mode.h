// The B mode: which tables a device builds from its settings and which
// threshold pass each of its rounds runs.
#pragma once

#include <cstdint>

#include <json/value.h>

namespace vatu {

enum BMode : int {
    kDictionaryMode = 1,  // signal dictionaries from an INI file; per-signal pass
    kIdentityMode = 3,    // identity and name tables, for the log only; no pass
    kThresholdMode = 5,   // four threshold tables; four-level pass
};

// Sets `bMode` from appSetting/b_mode when the settings name one, and logs
// the new mode; otherwise leaves it as it was. The value is read as text, so
// "5" and 5 name the same mode and a text that is no number names mode 0.
void readBMode(const Json::Value& setting, std::uint32_t dataId, int& bMode);

}  // namespace vatu
