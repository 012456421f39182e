/*
 * Steps a threshold row's alarm flag and composes its texts, and looks up numbers without altering
 * the table they come from.
 */
#include "alarms/threshold_evaluation.h"

#include "alarms/float_text.h"

namespace vatu {

const Json::Value* numericMember(const Json::Value& currentValues, const std::string& key) {
    const Json::Value* member = currentValues.find(key.data(), key.data() + key.size());
    return member != nullptr && member->isNumeric() ? member : nullptr;
}

void evaluateThresholdRow(ThresholdEntry& row, float value, bool upper, ThresholdRowTexts& texts) {
    bool& active = std::get<kActive>(row);
    const float limit = std::get<kLimit>(row);
    // An upper row with limit 80 and recovery value 75 turns active at 80, stays active at 77 and
    // clears at 75.
    if (!active) {
        active = upper ? value >= limit : value <= limit;
    } else if (upper ? value <= std::get<kRecoveryValue>(row) : value >= std::get<kRecoveryValue>(row)) {
        active = false;
    }

    texts.valueText.clear();
    appendFloatText(texts.valueText, value);
    // Cleared even for an inactive row, or the previous row's description would remain in the
    // shared buffer.
    texts.description.clear();
    if (active) {
        texts.description.append("当前值").append(texts.valueText).append(upper ? "高于阈值:" : "低于阈值:");
        appendFloatText(texts.description, limit);
    }
}

}  // namespace vatu
