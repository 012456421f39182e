#include "settings/threshold_tables.h"

#include <cstdlib>

#include "settings/json_member.h"

namespace vatu {

namespace {

// One row per table: its settings keys and the suffix that turns the
// signal's ID into the alarm ID of that level.
struct LevelKeys {
    const char* valueKey;
    const char* recoveryKey;
    const char* levelKey;
    const char* suffix;
};

constexpr LevelKeys kUpKeys{"UpValue", "UpReconverValue", "UpAlarmLevel", "001"};
constexpr LevelKeys kUp2Keys{"Up2Value", "Up2ReconverValue", "Up2AlarmLevel", "002"};
constexpr LevelKeys kLowKeys{"LowValue", "LowReconverValue", "LowAlarmLevel", "003"};
constexpr LevelKeys kLow2Keys{"Low2Value", "Low2ReconverValue", "Low2AlarmLevel", "004"};

// Reads a present value's text into `text`; false when that text is empty.
bool takeText(const Json::Value& value, std::string& text) {
    text = value.asString();
    return !text.empty();
}

bool nonEmptyText(const Json::Value& member, const char* key, std::string& text) {
    const Json::Value* value = presentMember(member, key);
    return value != nullptr && takeText(*value, text);
}

// A level is configured only with all three of its values; a level missing
// any of them is left out of its table rather than guessed.
void AddThresholdEntry(const Json::Value& member, const std::string& signalName, const std::string& id,
                       const char* valueKey, const char* recoveryKey, const char* levelKey,
                       const char* suffix, ThresholdMap& table) {
    const Json::Value* limit = presentMember(member, valueKey);
    const Json::Value* recovery = presentMember(member, recoveryKey);
    const Json::Value* level = presentMember(member, levelKey);
    if (limit == nullptr || recovery == nullptr || level == nullptr) {
        return;
    }
    std::string limitText;
    std::string recoveryText;
    std::string levelText;
    if (!takeText(*limit, limitText) || !takeText(*recovery, recoveryText) || !takeText(*level, levelText)) {
        return;
    }
    table.insert_or_assign(signalName,
                           ThresholdEntry(id + suffix, static_cast<float>(std::atof(limitText.c_str())),
                                          static_cast<float>(std::atof(recoveryText.c_str())), false,
                                          std::atoi(levelText.c_str())));
}

void addLevel(const Json::Value& member, const std::string& signalName, const std::string& id,
              const LevelKeys& keys, ThresholdMap& table) {
    AddThresholdEntry(member, signalName, id, keys.valueKey, keys.recoveryKey, keys.levelKey, keys.suffix,
                      table);
}

}  // namespace

void buildThresholdTables(const Json::Value* thresholdSetting, const ThresholdTables& tables) {
    tables.up.clear();
    tables.up2.clear();
    tables.low.clear();
    tables.low2.clear();
    if (thresholdSetting == nullptr || !thresholdSetting->isObject()) {
        return;
    }
    std::string id;
    std::string signalName;
    for (const Json::Value& member : *thresholdSetting) {
        // A row needs the ID that names its alarms and the signal whose
        // current value it watches.
        if (!member.isObject() || !nonEmptyText(member, "ID", id) ||
            !nonEmptyText(member, "SignalName", signalName)) {
            continue;
        }
        addLevel(member, signalName, id, kUpKeys, tables.up);
        addLevel(member, signalName, id, kUp2Keys, tables.up2);
        addLevel(member, signalName, id, kLowKeys, tables.low);
        addLevel(member, signalName, id, kLow2Keys, tables.low2);
    }
}

}  // namespace vatu
