// Each way bacnet-sim can let a client down, scripted on one analog input:
// every pass fails exactly at that point, keeps the answers before it,
// posts nothing, and the device polls again after its pause.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/point_table.h"
#include "tests/faults/loopback_host.h"
#include "tests/faults/poll_passes.h"
#include "tests/faults/simulator.h"

namespace faults {
namespace {

using namespace std::chrono_literals;

// The third analog input: the 22nd point of a pass.
constexpr std::uint32_t kFaultyInstance = vatu::kAnalogInputInstances[2];
constexpr std::size_t kFaultyPosition = vatu_korm1_Data_t::kBinaryInputs + 2;

const std::vector<std::string> kFaultOptions = {
    "--drop-instance",     "--error-instance",           "--reject-instance",     "--abort-instance",
    "--truncate-instance", "--wrong-invoke-id-instance", "--other-port-instance",
};

TEST(ScriptedFaults, EachFailsThePassAtItsPointAndPollingGoesOn) {
    std::vector<std::unique_ptr<Simulator>> equipment;
    LoopbackHost host;
    std::vector<std::unique_ptr<ZevoSocketDevice>> devices;
    for (std::size_t i = 0; i < kFaultOptions.size(); ++i) {
        equipment.push_back(std::make_unique<Simulator>(std::vector<std::string>{
            "--bind", "127.0.0.1:0", kFaultOptions[i], std::to_string(kFaultyInstance)}));
        ASSERT_NE(equipment.back()->port(), 0) << kFaultOptions[i];
        devices.push_back(host.createDevice(450 + i, loopbackAddress(equipment.back()->port()), 300));
    }
    // Two passes of each device: the second starts after the pause.
    const std::size_t firstPoints = kFaultOptions.size();
    ASSERT_TRUE(host.observer->waitFor("Receive", 2 * (kFaultyPosition + 1) * firstPoints, 20s));
    devices.clear();

    const auto calls = host.observer->calls();
    for (std::size_t i = 0; i < kFaultOptions.size(); ++i) {
        SCOPED_TRACE(kFaultOptions[i]);
        const std::vector<PollPass> passes = pollPasses(calls, 450 + i);
        ASSERT_GE(passes.size(), 2u);
        for (std::size_t p = 0; p < 2; ++p) {
            ASSERT_EQ(passes[p].answers.size(), kFaultyPosition + 1) << "pass " << p;
            for (std::size_t k = 0; k < kFaultyPosition; ++k) {
                EXPECT_TRUE(passes[p].answers[k].has_value()) << "pass " << p << ", point " << k;
            }
            EXPECT_FALSE(passes[p].answers[kFaultyPosition].has_value()) << "pass " << p;
            EXPECT_FALSE(passes[p].posted.has_value()) << "pass " << p;
            EXPECT_TRUE(passes[p].strayPosts.empty()) << "pass " << p;
        }
    }
}

}  // namespace
}  // namespace faults
