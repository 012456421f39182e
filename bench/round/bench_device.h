// A device of the record layer for benchmarks: the plug-in's own record and
// round, without a sampling thread, and a GenJsonData that gives every
// signal of its tables a fresh current value each round.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <json/value.h>

#include "device/UniDataDevice.h"
#include "device/vatu_korm1_Data_t.h"
#include "host/ZevoBacNetDevice.h"

namespace bench {

class BenchDevice : public UniDataDevice<vatu_korm1_Data_t, ZevoBacNetDevice, 5156> {
public:
    BenchDevice();

    int process_data(int /*socketId*/, unsigned char* /*data*/, int /*len*/) override { return 0; }

    // Values swing across both limits of every row from one round to the
    // next, so each round moves every row's flag and half of the rows are
    // reported active with their description.
    void GenJsonData() override;

    std::size_t thresholdRows() const;
    std::size_t dictionarySignals() const { return aiSignalMap_.size(); }

private:
    struct FedSignal {
        Json::Value* value;
        double whenHigh;
        double whenLow;
    };

    void collectFedSignals();

    std::vector<FedSignal> fed_;
    bool high_ = false;
};

// Mode-5 settings with `rows` threshold rows, spread round-robin over the
// four tables (one signal per row, so every row is evaluated).
Json::Value thresholdSettings(std::size_t rows);

// A mode-1 dictionary file's text with `entries` AI lines and a short
// ALARM section.
std::string dictionaryText(std::size_t entries);

}  // namespace bench
