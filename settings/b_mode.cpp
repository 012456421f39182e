/*
 * Digs one optional number out of nested settings.
 */
#include "settings/b_mode.h"

#include <cstdlib>

#include "device/log_line.h"
#include "settings/json_member.h"

namespace vatu {

void readBMode(const Json::Value& setting, std::uint32_t dataId, int& bMode) {
    const Json::Value* appSetting = presentMember(setting, "appSetting");
    // presentMember raises a JSON error on a string or an array, so the kind is checked before the
    // next lookup.
    if (appSetting == nullptr || !appSetting->isObject()) {
        return;
    }
    const Json::Value* mode = presentMember(*appSetting, "b_mode");
    if (mode == nullptr) {
        return;
    }
    bMode = std::atoi(mode->asString().c_str());
    logLine("InitSetting ", dataId, " b_mode_:", bMode);
}

}  // namespace vatu
