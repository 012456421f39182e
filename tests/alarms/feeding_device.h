// A device of the record layer whose GenJsonData hook hands the rounds the
// current values a test sets, as a device type that fills the hook would.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include <json/value.h>

#include "tests/settings/settings_probe.h"

class FeedingDevice : public SettingsProbe {
public:
    using SettingsProbe::thresholdMutex_;

    // Member by member, so that what a pass added to the table stays.
    void GenJsonData() override {
        ++genJsonDataCalls;
        std::lock_guard<std::mutex> lock(valuesMutex_);
        if (!currentValues_.isObject()) {
            jsonData_ = currentValues_;
            return;
        }
        for (auto it = currentValues_.begin(); it != currentValues_.end(); ++it) {
            jsonData_[it.name()] = *it;
        }
    }

    void setCurrentValues(const Json::Value& values) {
        std::lock_guard<std::mutex> lock(valuesMutex_);
        currentValues_ = values;
    }

    // Closes one round as a restore from cache does.
    bool runRound() { return LoadFromCache(std::string(46, '\0')); }

    std::atomic<int> genJsonDataCalls{0};

private:
    std::mutex valuesMutex_;
    Json::Value currentValues_;
};
