// The host tables a device's configuration may pre-fill: analogue report
// settings per signal ID, and the level and value per settings key.
#pragma once

#include <map>
#include <set>
#include <string>

#include <json/value.h>

#include "host/ZevoVDevice.h"

namespace standin {

// Each reader takes a JSON object (null means nothing to fill) and throws
// std::invalid_argument naming the offending key when a value has the
// wrong type.
void readBaoSettings(const Json::Value& json, std::map<std::string, ZevoVDevice::BAOSetting>& out);
void readLevelMap(const Json::Value& json, std::map<std::string, int>& out);
void readValueMap(const Json::Value& json, std::map<std::string, float>& out);

// The fields a report setting of baoSettings may have; any other is
// refused.
std::set<std::string> baoSettingFields();

}  // namespace standin
