/*
 * Derives the ID a signal's thresholds are checked under and fetches its current value as a float;
 * each bool tells whether the output argument was written.
 */
#include "alarms/signal_pass.h"

namespace vatu {

namespace {

constexpr std::size_t kKindPosition = 3;
constexpr std::size_t kSubIndexPosition = 8;

}  // namespace

bool formAlarmCheckId(const std::string& signalId, std::string& checkId) {
    // Position 8 needs at least nine characters: "010101005" becomes "010601001".
    if (signalId.size() <= kSubIndexPosition) {
        return false;
    }
    checkId.assign(signalId);
    checkId[kKindPosition] = '6';
    checkId[kSubIndexPosition] = '1';
    return true;
}

bool currentNumber(Json::Value& currentValues, const std::string& key, float& value) {
    const Json::Value& current = currentValues[key];
    if (!current.isNumeric()) {
        return false;
    }
    value = current.asFloat();
    return true;
}

}  // namespace vatu
