/*
 * Fills three host tables from a device's JSON configuration: report settings by signal ID, and
 * levels and values by key. All three readers walk their object through one helper, which also
 * builds the dotted path that error messages name. The report settings go one level deeper: each
 * field is looked up by name in a table of small reader functions, and a name without an entry is
 * an error. The readers add to the map they are given, so entries under other keys stay, and those
 * stored before a throw stay too.
 */
#include "standin/host/bao_settings_config.h"

#include <cstdint>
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
    // A number written as a string is refused. Going through double keeps each 32-bit whole number
    // exact, which a float would not; the time field relies on that.
    if (!json.isNumeric()) {
        throw std::invalid_argument(where + ": expected a number");
    }
    return json.asDouble();
}

// Calls read with each member's name, its value and its path, such as "levelMap.x" for the member
// x of levelMap. Null counts as an empty object, so a table left out of the configuration is no
// error, while an array or a plain value throws.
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

// How each field of a report setting is read, by its name: the one list
// the reader takes, and baoSettingFields() tells.
using FieldReader = void (*)(const Json::Value& json, const std::string& where,
                             ZevoVDevice::BAOSetting& setting);

// Built once, on the first call, and shared by the reader and baoSettingFields, so a field added
// here is both accepted and listed. The lambdas must capture nothing, or they would not convert to
// the plain function pointer FieldReader.
const std::map<std::string, FieldReader>& fieldReaders() {
    using Setting = ZevoVDevice::BAOSetting;
    static const std::map<std::string, FieldReader> readers = {
        {"absoluteEnabled", [](const Json::Value& value, const std::string& at,
                               Setting& out) { out.absoluteEnabled = readBool(value, at); }},
        {"absoluteThreshold",
         [](const Json::Value& value, const std::string& at, Setting& out) {
             out.absoluteThreshold = static_cast<float>(readNumber(value, at));
         }},
        {"percentEnabled", [](const Json::Value& value, const std::string& at,
                              Setting& out) { out.percentEnabled = readBool(value, at); }},
        {"percentThreshold",
         [](const Json::Value& value, const std::string& at, Setting& out) {
             out.percentThreshold = static_cast<float>(readNumber(value, at));
         }},
        {"periodicEnabled", [](const Json::Value& value, const std::string& at,
                               Setting& out) { out.periodicEnabled = readBool(value, at); }},
        {"periodMinutes",
         [](const Json::Value& value, const std::string& at, Setting& out) {
             out.periodMinutes = static_cast<float>(readNumber(value, at));
         }},
        {"lastReportTime",
         [](const Json::Value& value, const std::string& at, Setting& out) {
             const double seconds = readNumber(value, at);
             // The range is checked before the cast, because converting a double that does not fit
             // into 32 unsigned bits is undefined. 4294967295 is the largest value that fits; a
             // fraction is dropped, so 10.9 becomes 10.
             if (seconds < 0 || seconds > 4294967295.0) {
                 throw std::invalid_argument(at + ": expected seconds since the epoch");
             }
             out.lastReportTime = static_cast<std::uint32_t>(seconds);
         }},
        {"lastReportValue",
         [](const Json::Value& value, const std::string& at, Setting& out) {
             out.lastReportValue = static_cast<float>(readNumber(value, at));
         }},
    };
    return readers;
}

}  // namespace

std::set<std::string> baoSettingFields() {
    std::set<std::string> fields;
    for (const auto& [name, read] : fieldReaders()) {
        fields.insert(name);
    }
    return fields;
}

void readBaoSettings(const Json::Value& json, std::map<std::string, ZevoVDevice::BAOSetting>& out) {
    forEachMember(json, "baoSettings",
                  [&out](const std::string& signalId, const Json::Value& entry, const std::string& where) {
                      requireObject(entry, where);
                      // A fresh setting for each signal: fields the entry leaves out keep the
                      // defaults of BAOSetting and take nothing from the signal before.
                      ZevoVDevice::BAOSetting setting;
                      for (auto it = entry.begin(); it != entry.end(); ++it) {
                          const std::string at = where + "." + it.name();
                          const auto reader = fieldReaders().find(it.name());
                          if (reader == fieldReaders().end()) {
                              throw std::invalid_argument(at + ": unknown field");
                          }
                          reader->second(*it, at, setting);
                      }
                      // Stored only after all its fields have been read, so an entry with a bad
                      // field never reaches the table half filled. It replaces an earlier setting
                      // of the same signal as a whole.
                      out[signalId] = setting;
                  });
}

void readLevelMap(const Json::Value& json, std::map<std::string, int>& out) {
    forEachMember(json, "levelMap",
                  [&out](const std::string& key, const Json::Value& value, const std::string& where) {
                      // isInt also checks the range, so 2.5 and 3000000000 are both refused rather
                      // than cut to fit.
                      if (!value.isInt()) {
                          throw std::invalid_argument(where + ": expected an integer");
                      }
                      out[key] = value.asInt();
                  });
}

void readValueMap(const Json::Value& json, std::map<std::string, float>& out) {
    forEachMember(json, "valueMap",
                  [&out](const std::string& key, const Json::Value& value, const std::string& where) {
                      // Narrowed to the nearest single, so a value such as 0.1 is stored rounded.
                      out[key] = static_cast<float>(readNumber(value, where));
                  });
}

}  // namespace standin
