// The record-based device layer: a device whose state is one packed record
// (`Data_t`), posted to the host under data type `TypeId` after every
// complete round, with the settings tables and the alarm passes that a round
// runs.
#pragma once

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include <json/value.h>
#include <boost/date_time/posix_time/ptime.hpp>

#include "device/threshold_entry.h"

template <typename Data_t, typename Base, int TypeId>
class UniDataDevice : public Base {
public:
    UniDataDevice();
    ~UniDataDevice() override = default;

    using Base::LoadFromCache;
    bool LoadFromCache(const unsigned char* buf, int len) override;
    void RoundDone() override;
    bool InitSetting(const Json::Value& setting) override;

    // Hook run once per completed round, before the threshold pass.
    virtual void RunCheckThreshold() {}
    // Hook run at the start of the threshold passes; fills `jsonData_`.
    virtual void GenJsonData() {}

    void CheckSignalThresholdMap(vatu::ThresholdMap& thresholdMap, bool upper);
    bool CheckAOReport(const std::string& fallbackId, const std::string& signalId, float value);

protected:
    Data_t data_;
    int b_mode_;
    vatu::TextMap signalIdsMap_;
    vatu::TextMap signalNameMap_;
    vatu::TextMap alarmSignalIdMap_;
    vatu::ThresholdMap upThresholdMap_;
    vatu::ThresholdMap up2ThresholdMap_;
    vatu::ThresholdMap lowThresholdMap_;
    vatu::ThresholdMap low2ThresholdMap_;
    boost::posix_time::ptime timeValue_;
    std::mutex thresholdMutex_;
    Json::Value jsonData_;
    vatu::AiSignalMap aiSignalMap_;
    // Serialises everything that writes the record or closes a round: the
    // poll's writes, a restore from cache on a host thread, the settings
    // reader. Recursive because a restore holds it across its RoundDone.
    // Taken before `thresholdMutex_`, never after it.
    std::recursive_mutex recordMutex_;
    // How many records were restored from cache, under `recordMutex_`: a
    // poll that sees it change knows its pass was overwritten.
    std::uint64_t restoredRecords_ = 0;

private:
    void RunThresholdPass();
};

#include "device/UniDataDevice.ipp"
