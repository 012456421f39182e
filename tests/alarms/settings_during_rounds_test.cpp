// Settings read again while rounds run on another thread: a round sees the
// mode and the tables either before or after the settings, never half-built.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/alarms/feeding_device.h"

namespace {

// Mode-5 settings with `rows` signals, each watched by an upper row only.
Json::Value thresholdSettings(int rows) {
    Json::Value settings;
    settings["appSetting"]["b_mode"] = 5;
    for (int i = 0; i < rows; ++i) {
        const std::string name = "s" + std::to_string(i);
        Json::Value& member = settings["thresholdSetting"][name];
        member["ID"] = "0101010" + std::to_string(i);
        member["SignalName"] = name;
        member["UpValue"] = 10;
        member["UpReconverValue"] = 8;
        member["UpAlarmLevel"] = 1;
    }
    return settings;
}

TEST(SettingsDuringRounds, EveryRoundSeesWholeTables) {
    ScratchDirectory scratch;
    TestHost host;
    FeedingDevice device;
    host.attach(device, 300, "");
    Json::Value values;
    for (int i = 0; i < 5; ++i) {
        values["s" + std::to_string(i)] = 11;
    }
    device.setCurrentValues(values);

    const Json::Value small = thresholdSettings(3);
    const Json::Value large = thresholdSettings(5);
    stdoutOf([&] {
        device.readSettings(small);
        std::atomic<bool> settingsDone{false};
        std::atomic<int> roundsRun{0};
        std::thread rounds([&] {
            while (!settingsDone) {
                device.runRound();
                ++roundsRun;
            }
        });
        // Both sides keep going until each has had plenty of chances to
        // meet the other half-way.
        for (int i = 0; i < 200 || roundsRun < 200; ++i) {
            device.readSettings(i % 2 == 0 ? large : small);
        }
        settingsDone = true;
        rounds.join();
    });

    // Rows evaluated per round, counted between the rounds' posts.
    std::vector<int> rowsPerRound;
    for (const auto& call : host.observer->calls()) {
        if (call.service == "SendSP") {
            rowsPerRound.push_back(0);
        } else if (call.service == "CheckThresholdBool") {
            ASSERT_FALSE(rowsPerRound.empty());
            ++rowsPerRound.back();
        }
    }
    ASSERT_FALSE(rowsPerRound.empty());
    for (std::size_t round = 0; round < rowsPerRound.size(); ++round) {
        EXPECT_TRUE(rowsPerRound[round] == 3 || rowsPerRound[round] == 5)
            << "round " << round << " evaluated " << rowsPerRound[round] << " rows";
    }
}

}  // namespace
