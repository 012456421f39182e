#include "standin/host/bao_settings_config.h"

#include <stdexcept>

namespace standin {
namespace {

void requireObject(const Json::Value& json, const std::string& where) {
    if (!json.isObject()) {
        throw std::invalid_argument(where + ": expected an object");
    }
}

bool readBool(const Json::Value& json, const std::string& where) {
    if (!json.isBool()) {
        throw std::invalid_argument(where + ": expected true or false");
    }
    return json.asBool();
}

double readNumber(const Json::Value& json, const std::string& where) {
    if (!json.isNumeric()) {
        throw std::invalid_argument(where + ": expected a number");
    }
    return json.asDouble();
}

template <typename Read>
void forEachMember(const Json::Value& json, const std::string& where, Read read) {
    if (json.isNull()) {
        return;
    }
    requireObject(json, where);
    for (auto it = json.begin(); it != json.end(); ++it) {
        read(it.name(), *it, where + "." + it.name());
    }
}

}  // namespace

void readBaoSettings(const Json::Value& json, std::map<std::string, ZevoVDevice::BAOSetting>& out) {
    forEachMember(json, "baoSettings",
                  [&out](const std::string& signalId, const Json::Value& entry, const std::string& where) {
                      requireObject(entry, where);
                      ZevoVDevice::BAOSetting setting;
                      for (auto it = entry.begin(); it != entry.end(); ++it) {
                          const std::string field = it.name();
                          const std::string at = where + "." + field;
                          if (field == "absoluteEnabled") {
                              setting.absoluteEnabled = readBool(*it, at);
                          } else if (field == "absoluteThreshold") {
                              setting.absoluteThreshold = static_cast<float>(readNumber(*it, at));
                          } else if (field == "percentEnabled") {
                              setting.percentEnabled = readBool(*it, at);
                          } else if (field == "percentThreshold") {
                              setting.percentThreshold = static_cast<float>(readNumber(*it, at));
                          } else if (field == "periodicEnabled") {
                              setting.periodicEnabled = readBool(*it, at);
                          } else if (field == "periodMinutes") {
                              setting.periodMinutes = static_cast<float>(readNumber(*it, at));
                          } else if (field == "lastReportTime") {
                              const double seconds = readNumber(*it, at);
                              if (seconds < 0 || seconds > 4294967295.0) {
                                  throw std::invalid_argument(at + ": expected seconds since the epoch");
                              }
                              setting.lastReportTime = static_cast<std::uint32_t>(seconds);
                          } else if (field == "lastReportValue") {
                              setting.lastReportValue = static_cast<float>(readNumber(*it, at));
                          } else {
                              throw std::invalid_argument(at + ": unknown field");
                          }
                      }
                      out[signalId] = setting;
                  });
}

void readLevelMap(const Json::Value& json, std::map<std::string, int>& out) {
    forEachMember(json, "levelMap",
                  [&out](const std::string& key, const Json::Value& value, const std::string& where) {
                      if (!value.isInt()) {
                          throw std::invalid_argument(where + ": expected an integer");
                      }
                      out[key] = value.asInt();
                  });
}

void readValueMap(const Json::Value& json, std::map<std::string, float>& out) {
    forEachMember(json, "valueMap",
                  [&out](const std::string& key, const Json::Value& value, const std::string& where) {
                      out[key] = static_cast<float>(readNumber(value, where));
                  });
}

}  // namespace standin
