/*
 * Generates the input of the round benchmarks: threshold settings, dictionary text and signal
 * values that change each round. The settings and dictionary are built from row numbers, so equal
 * sizes give equal input. Once the device has loaded its tables, the first GenJsonData call
 * collects a pointer to each signal's JSON value, and later calls write through those pointers,
 * alternating between a high and a low set.
 */
#include "bench/round/bench_device.h"

#include <cstdio>

namespace bench {

namespace {

// Upper rows: limit 30, recovery 28. Lower rows: limit 5, recovery 7.
constexpr double kUpperHigh = 31.5;
// Below the recovery value 28, not merely below the limit 30, so that a raised row is also
// cleared. The lower rows mirror this with 7.5 above their recovery value 7.
constexpr double kUpperLow = 27.5;
constexpr double kLowerHigh = 7.5;
constexpr double kLowerLow = 4.5;
constexpr std::size_t kAlarmLines = 100;

const char* const kLevelPrefixes[] = {"Up", "Up2", "Low", "Low2"};

std::string numbered(const char* prefix, std::size_t number) {
    // The longest prefix here, "Signal number ", has 14 characters; with 20 digits and the
    // terminator that makes 35 bytes. Numbers are padded to five digits, so 7 becomes "t00007".
    char text[48];
    std::snprintf(text, sizeof text, "%s%05zu", prefix, number);
    return text;
}

}  // namespace

BenchDevice::BenchDevice() {
    deviceType_ = "vatu_korm1";
}

std::size_t BenchDevice::thresholdRows() const {
    return upThresholdMap_.size() + up2ThresholdMap_.size() + lowThresholdMap_.size() +
           low2ThresholdMap_.size();
}

void BenchDevice::GenJsonData() {
    if (fed_.empty()) {
        collectFedSignals();
    }
    // Starts false, so the first round writes the high values.
    high_ = !high_;
    for (const FedSignal& signal : fed_) {
        *signal.value = high_ ? signal.whenHigh : signal.whenLow;
    }
}

void BenchDevice::collectFedSignals() {
    // Members are made once; later rounds only overwrite their numbers, as a
    // device that reads the same signals every round would.
    const auto feed = [this](const std::string& key, double whenHigh, double whenLow) {
        // The stored address stays valid only while jsonData_ keeps this member; clearing or
        // replacing jsonData_ would leave fed_ dangling.
        fed_.push_back(FedSignal{&jsonData_[key], whenHigh, whenLow});
    };
    for (const auto* table : {&upThresholdMap_, &up2ThresholdMap_}) {
        for (const auto& row : *table) {
            feed(row.first, kUpperHigh, kUpperLow);
        }
    }
    for (const auto* table : {&lowThresholdMap_, &low2ThresholdMap_}) {
        for (const auto& row : *table) {
            feed(row.first, kLowerHigh, kLowerLow);
        }
    }
    for (const auto& entry : aiSignalMap_) {
        feed(entry.first, kUpperHigh, kUpperLow);
    }
}

Json::Value thresholdSettings(std::size_t rows) {
    Json::Value settings(Json::objectValue);
    settings["appSetting"]["b_mode"] = "5";
    Json::Value& members = settings["thresholdSetting"];
    for (std::size_t row = 0; row < rows; ++row) {
        // Row 5 gives level 1: an upper row with "Up2Value" 30, "Up2ReconverValue" 28 and alarm
        // level 2.
        const std::size_t level = row % 4;
        const bool upper = level < 2;
        const std::string prefix = kLevelPrefixes[level];
        Json::Value& member = members[numbered("t", row)];
        member["ID"] = numbered("0101", row);
        member["SignalName"] = numbered("signal_", row);
        member[prefix + "Value"] = upper ? "30" : "5";
        member[prefix + "ReconverValue"] = upper ? "28" : "7";
        member[prefix + "AlarmLevel"] = static_cast<int>(level + 1);
    }
    return settings;
}

std::string dictionaryText(std::size_t entries) {
    std::string text = "[AI]\n";
    for (std::size_t entry = 0; entry < entries; ++entry) {
        // Entry 7 becomes "signal_00007=010100007,Signal number 00007".
        text += numbered("signal_", entry) + "=" + numbered("0101", entry) + "," +
                numbered("Signal number ", entry) + "\n";
    }
    text += "\n[ALARM]\n";
    for (std::size_t entry = 0; entry < kAlarmLines; ++entry) {
        text += numbered("fault_", entry) + "=" + numbered("0103", entry) + ",Fault\n";
    }
    return text;
}

}  // namespace bench
