// Evaluating one threshold table against the current values of a round.
#pragma once

#include "alarms/threshold_evaluation.h"

template <typename Data_t, typename Base, int TypeId>
void UniDataDevice<Data_t, Base, TypeId>::CheckSignalThresholdMap(vatu::ThresholdMap& thresholdMap,
                                                                  bool upper)
{
    // Every row with a numeric current value is reported, active or not, so
    // the host hears each watched signal's state every round.
    vatu::ThresholdRowTexts texts;
    for (auto& [signalName, row] : thresholdMap) {
        const Json::Value* current = vatu::numericMember(jsonData_, signalName);
        if (current == nullptr) {
            continue;
        }
        vatu::evaluateThresholdRow(row, current->asFloat(), upper, texts);
        this->CheckThresholdBool(std::get<vatu::kAlarmLevel>(row), signalName,
                                 std::get<vatu::kAlarmId>(row), texts.valueText, texts.description,
                                 std::get<vatu::kActive>(row), 1);
    }
}
