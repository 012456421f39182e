#include "settings/identity_tables.h"

#include "device/log_line.h"
#include "settings/json_member.h"

namespace vatu {

namespace {

struct IdentityField {
    const char* key;
    const char* missingNote;
};

// The fields of an identity text, in order, each closed by ";" whether it
// is given or not, so the positions stay fixed for whoever splits it.
constexpr IdentityField kIdentityFields[] = {
    {"NMAlarmID", " NMAlarmID is missing"},
    {"ID", " ID is missing"},
    {"SignalNumber", " SignalNumber is missing"},
};

std::string identityText(const Json::Value& member, std::uint32_t dataId) {
    std::string identity;
    for (const IdentityField& field : kIdentityFields) {
        if (const Json::Value* value = presentMember(member, field.key)) {
            identity += value->asString();
        } else {
            logLine(dataId, field.missingNote);
        }
        identity += ';';
    }
    return identity;
}

}  // namespace

void buildIdentityTables(const Json::Value* thresholdSetting, std::uint32_t dataId, TextMap& signalIds,
                         TextMap& signalNames, std::map<std::string, int>& hostLevels,
                         std::map<std::string, float>& hostValues) {
    logLine("here 1");
    if (thresholdSetting == nullptr) {
        return;
    }
    logLine("here 2");
    // Only an object has named members; an array or a scalar here holds no
    // signal at all.
    if (!thresholdSetting->isObject()) {
        return;
    }
    for (auto it = thresholdSetting->begin(); it != thresholdSetting->end(); ++it) {
        const std::string key = it.name();
        logLine("here ", key);
        const Json::Value& member = *it;
        if (!member.isObject()) {
            continue;
        }
        if (const Json::Value* name = presentMember(member, "SignalName")) {
            signalNames.insert_or_assign(key, name->asString());
        }
        std::string identity = identityText(member, dataId);
        logLine("brenik:", key, ":", identity, " level:", hostLevels[key], " value:", hostValues[key]);
        signalIds.insert_or_assign(key, std::move(identity));
    }
}

}  // namespace vatu
