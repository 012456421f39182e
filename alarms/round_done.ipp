// Closing a round: stamp the record, post it, run the threshold pass of the
// B mode, submit the host's queued rule values and save the record.
#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "device/log_line.h"
#include "host/get_ttime.h"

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
    // The threshold passes of modes 1 and 5 come with the settings that feed
    // them; until then a round runs none.
}
