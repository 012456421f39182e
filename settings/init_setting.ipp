// Taking in the device's settings: the data id, the B mode and the tables of
// that mode, then the host's own settings.
#pragma once

#include "settings/b_mode.h"
#include "settings/identity_tables.h"
#include "settings/json_member.h"
#include "settings/signal_dictionary.h"
#include "settings/threshold_tables.h"

template <typename Data_t, typename Base, int TypeId>
bool UniDataDevice<Data_t, Base, TypeId>::InitSetting(const Json::Value& setting)
{
    {
        // The sampling thread already runs, and every round reads the mode
        // and the tables: the record lock holds rounds back until they are
        // all written, and the threshold lock guards the tables the passes
        // read. Neither is held in the host's own settings code below.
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
