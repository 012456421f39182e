// Closing a round: stamp the record, post it, run the threshold pass of the
// B mode, submit the host's queued rule values and save the record.
#pragma once

#include <string>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "alarms/signal_pass.h"
#include "device/log_line.h"
#include "host/get_ttime.h"
#include "settings/b_mode.h"

template <typename Data_t, typename Base, int TypeId>
void UniDataDevice<Data_t, Base, TypeId>::RoundDone()
{
    // A round started by a restore on a host thread and one started by a
    // poll never interleave, and nothing writes the record between its post
    // and its history row.
    std::lock_guard<std::recursive_mutex> recordLock(recordMutex_);

    this->dataReady_ = true;
    this->roundTime_ = boost::posix_time::second_clock::local_time();
    const ttime_t stamp = get_ttime(this->roundTime_);
    static_assert(sizeof data_.time == stamp.size(), "the record holds one host time value");
    std::memcpy(data_.time, stamp.data(), stamp.size());

    this->SendSP(TypeId, data_.bytes(), sizeof(Data_t), false);
    this->Reset();
    this->roundState_ = 1;
    this->thresholdFlag_ = false;
    this->RunCheckThreshold();
    RunThresholdPass();

    vatu::logLine("rvSize is ", this->ruleValues_.size());
    if (this->DoBatchCheckThreshold(this->ruleValues_)) {
        this->thresholdFlag_ = true;
    }
    this->SaveDeviceHistory(data_.bytes(), sizeof(Data_t));
    this->ruleValues_.clear();
}

template <typename Data_t, typename Base, int TypeId>
void UniDataDevice<Data_t, Base, TypeId>::RunThresholdPass()
{
    // The hook fills the current values outside the threshold lock; the
    // pass itself runs under it, so it sees the tables whole.
    switch (b_mode_) {
    case vatu::kDictionaryMode: {
        this->GenJsonData();
        std::lock_guard<std::mutex> tableLock(thresholdMutex_);
        std::string checkId;
        float value = 0.0f;
        for (const auto& [key, signal] : aiSignalMap_) {
            const auto& [signalId, signalName] = signal;
            if (!vatu::formAlarmCheckId(signalId, checkId) ||
                !vatu::currentNumber(jsonData_, key, value)) {
                continue;
            }
            this->CheckThreshold(checkId, signalName, value, 1);
            CheckAOReport(checkId, signalId, value);
        }
        break;
    }
    case vatu::kThresholdMode: {
        this->GenJsonData();
        std::lock_guard<std::mutex> tableLock(thresholdMutex_);
        CheckSignalThresholdMap(upThresholdMap_, true);
        CheckSignalThresholdMap(up2ThresholdMap_, true);
        CheckSignalThresholdMap(lowThresholdMap_, false);
        CheckSignalThresholdMap(low2ThresholdMap_, false);
        break;
    }
    default:
        break;
    }
}
