// The member templates of the record layer (UniDataDevice.h), in the order
// a device meets them: construction and restore, the round, the settings,
// the threshold and change-report passes. The plain functions they call live
// in settings/ and alarms/.
#pragma once

#include <ctime>
#include <string>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "alarms/ao_report.h"
#include "alarms/signal_pass.h"
#include "alarms/threshold_evaluation.h"
#include "device/log_line.h"
#include "host/get_ttime.h"
#include "settings/b_mode.h"
#include "settings/identity_tables.h"
#include "settings/json_member.h"
#include "settings/signal_dictionary.h"
#include "settings/threshold_tables.h"

// The record layer's construction and restore from cache.

template <typename Data_t, typename Base, int TypeId>
UniDataDevice<Data_t, Base, TypeId>::UniDataDevice() : b_mode_(1) {
    std::memset(static_cast<void*>(&data_), 0, sizeof data_);
}

template <typename Data_t, typename Base, int TypeId>
bool UniDataDevice<Data_t, Base, TypeId>::LoadFromCache(const unsigned char* buf, int len) {
    if (buf == nullptr || len != static_cast<int>(sizeof(Data_t))) {
        return false;
    }
    // One lock from the copy to the end of the round, so the record posted
    // and saved is the one restored and no poll writes into it meanwhile.
    std::lock_guard<std::recursive_mutex> recordLock(recordMutex_);
    std::memcpy(static_cast<void*>(&data_), buf, sizeof(Data_t));
    ++restoredRecords_;
    this->dataReady_ = true;
    this->RoundDone();
    return true;
}

// Closing a round: stamp the record, post it, run the threshold pass of the
// B mode, submit the host's queued rule values and save the record.

template <typename Data_t, typename Base, int TypeId>
void UniDataDevice<Data_t, Base, TypeId>::RoundDone() {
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
void UniDataDevice<Data_t, Base, TypeId>::RunThresholdPass() {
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

// Taking in the device's settings: the data id, the B mode and the tables of
// that mode, then the host's own settings.

template <typename Data_t, typename Base, int TypeId>
bool UniDataDevice<Data_t, Base, TypeId>::InitSetting(const Json::Value& setting) {
    {
        // The sampling thread already runs, and every round reads the mode
        // and the tables. The record lock keeps a round from running while
        // they are written, so a round sees them all old or all new; it does
        // not make a round wait for them: a first round that takes the lock
        // before this does runs with the default mode and empty tables. The
        // threshold lock guards the tables the passes read. Neither is held
        // in the host's own settings code below.
        std::lock_guard<std::recursive_mutex> recordLock(recordMutex_);
        const std::uint32_t dataId = this->DataId();
        data_.setDataId(dataId);
        vatu::readBMode(setting, dataId, b_mode_);
        switch (b_mode_) {
            case vatu::kDictionaryMode:
                vatu::loadSignalDictionaries(dataId, this->DeviceType(), aiSignalMap_, alarmSignalIdMap_,
                                             thresholdMutex_);
                break;
            case vatu::kIdentityMode:
                vatu::buildIdentityTables(vatu::presentMember(setting, "thresholdSetting"), dataId,
                                          signalIdsMap_, signalNameMap_, this->levelMap_, this->valueMap_);
                break;
            case vatu::kThresholdMode: {
                std::lock_guard<std::mutex> tableLock(thresholdMutex_);
                vatu::buildThresholdTables(
                    vatu::presentMember(setting, "thresholdSetting"),
                    {upThresholdMap_, up2ThresholdMap_, lowThresholdMap_, low2ThresholdMap_});
                break;
            }
            default:
                break;
        }
    }
    return Base::InitSetting(setting);
}

// Evaluating one threshold table against the current values of a round.

template <typename Data_t, typename Base, int TypeId>
void UniDataDevice<Data_t, Base, TypeId>::CheckSignalThresholdMap(vatu::ThresholdMap& thresholdMap,
                                                                  bool upper) {
    // Every row with a numeric current value is reported, active or not, so
    // the host hears each watched signal's state every round.
    vatu::ThresholdRowTexts texts;
    for (auto& [signalName, row] : thresholdMap) {
        const Json::Value* current = vatu::numericMember(jsonData_, signalName);
        if (current == nullptr) {
            continue;
        }
        vatu::evaluateThresholdRow(row, current->asFloat(), upper, texts);
        this->CheckThresholdBool(std::get<vatu::kAlarmLevel>(row), signalName, std::get<vatu::kAlarmId>(row),
                                 texts.valueText, texts.description, std::get<vatu::kActive>(row), 1);
    }
}

// Analogue change reports of the mode-1 pass.

template <typename Data_t, typename Base, int TypeId>
bool UniDataDevice<Data_t, Base, TypeId>::CheckAOReport(const std::string& fallbackId,
                                                        const std::string& signalId, float value) {
    vatu::ReportSetting* setting = vatu::reportSettingFor(this->baoSettings_, fallbackId, signalId);
    if (setting == nullptr || !vatu::reportDue(*setting, value, std::time(nullptr))) {
        return false;
    }
    setting->lastReportValue = value;
    setting->lastReportTime = static_cast<std::uint32_t>(std::time(nullptr));
    ZevoVDevice::CheckAOReport(signalId, value);
    return true;
}
