// Polling real BACnet/IP equipment (bacnet-sim over loopback) that loses
// answers or goes away: passes fail, polling goes on, and no record is ever
// posted that is not one complete pass's answers.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/faults/eventually.h"
#include "tests/faults/loopback_host.h"
#include "tests/faults/poll_passes.h"
#include "tests/faults/simulator.h"

namespace faults {
namespace {

using namespace std::chrono_literals;

std::size_t failedReceives(const testing_support::RecordingObserver& observer) {
    std::size_t failed = 0;
    for (const standin::HostCall& call : observer.callsOf("Receive")) {
        failed += call.args["received"].asBool() ? 0 : 1;
    }
    return failed;
}

// A pass is abandoned at its first lost answer: nothing is asked after it.
void expectFailedPassesEndAtTheirLoss(const std::vector<PollPass>& passes) {
    // The last pass may have been cut short by the device's destruction.
    for (std::size_t i = 0; i + 1 < passes.size(); ++i) {
        const PollPass& pass = passes[i];
        if (pass.complete()) {
            continue;
        }
        ASSERT_FALSE(pass.answers.empty()) << "pass " << i;
        EXPECT_FALSE(pass.answers.back().has_value()) << "pass " << i << " went on after a loss";
        EXPECT_EQ(pass.requested.size(), pass.answers.size()) << "pass " << i;
    }
}

TEST(LossyEquipment, PassesFailUnderThirtyPercentLossAndRecoverWhenItEnds) {
    constexpr std::uint32_t kFirstId = 401;
    constexpr std::size_t kDevices = 3;
    auto lossy = Simulator::onRestartablePort({"--drop-rate", "0.3"});
    const unsigned short port = lossy->port();
    ASSERT_NE(port, 0);

    LoopbackHost host;
    // Without retries: a lost request is a lost pass, which is what this
    // test is about.
    host.apduRetries = 0;
    std::vector<std::unique_ptr<ZevoSocketDevice>> devices;
    for (std::uint32_t id = kFirstId; id < kFirstId + kDevices; ++id) {
        devices.push_back(host.createDevice(id, loopbackAddress(port), 250));
    }

    // Close to a minute of rounds at 30 % loss: with 23 answers needed, a
    // pass almost never completes, so each device sees many fail.
    const auto failedPassesOfEach = [&](std::size_t atLeast) {
        const auto calls = host.observer->calls();
        for (std::uint32_t id = kFirstId; id < kFirstId + kDevices; ++id) {
            if (countFailed(pollPasses(calls, id)) < atLeast) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(eventually([&] { return failedPassesOfEach(9); }, 75s));

    // The loss ends: the same equipment, on the same port, answering all.
    lossy.reset();
    Simulator healthy({"--bind", loopbackAddress(port)});
    ASSERT_EQ(healthy.port(), port);
    const std::size_t postedBefore = host.observer->callsOf("SendSP").size();
    EXPECT_TRUE(host.observer->waitFor("SendSP", postedBefore + 2 * kDevices, 20s))
        << "polling did not recover once the loss ended";

    devices.clear();
    const auto calls = host.observer->calls();
    for (std::uint32_t id = kFirstId; id < kFirstId + kDevices; ++id) {
        SCOPED_TRACE("device " + std::to_string(id));
        const std::vector<PollPass> passes = pollPasses(calls, id);
        EXPECT_GE(countFailed(passes), 9u);
        EXPECT_GE(countPosted(passes), 1u);
        expectRecordsFromCompletePasses(passes);
        expectFailedPassesEndAtTheirLoss(passes);
    }
}

TEST(LossyEquipment, PollingResumesWhenTheSimulatorIsRestarted) {
    constexpr std::uint32_t kId = 410;
    auto equipment = Simulator::onRestartablePort();
    const unsigned short port = equipment->port();
    ASSERT_NE(port, 0);

    LoopbackHost host;
    auto device = host.createDevice(kId, loopbackAddress(port), 300);
    ASSERT_TRUE(host.observer->waitFor("SendSP", 1, 30s));

    equipment.reset();
    ASSERT_TRUE(eventually([&] { return failedReceives(*host.observer) >= 1; }, 30s))
        << "a pass against stopped equipment did not fail";

    Simulator restarted({"--bind", loopbackAddress(port)});
    ASSERT_EQ(restarted.port(), port);
    EXPECT_TRUE(host.observer->waitFor("SendSP", 2, 30s)) << "polling did not resume";

    device.reset();
    const std::vector<PollPass> passes = pollPasses(host.observer->calls(), kId);
    EXPECT_GE(countFailed(passes), 1u);
    EXPECT_GE(countPosted(passes), 2u);
    expectRecordsFromCompletePasses(passes);
    expectFailedPassesEndAtTheirLoss(passes);
}

// The same light loss (2 % of requests) for devices that retry and devices
// that do not: a pass of 23 requests loses one of them a third of the time,
// so the devices without retries lose passes, and with the three retries
// of the default, a point is lost only when four copies in a row are,
// about once in six million, so none does.
TEST(LossyEquipment, RetriesKeepThePassesThatTwoPercentLossWouldCost) {
    constexpr std::uint32_t kFirstId = 420;
    constexpr std::uint32_t kDevicesEach = 8;
    constexpr std::size_t kPasses = 4;
    Simulator lossy({"--bind", "127.0.0.1:0", "--drop-rate", "0.02"});
    ASSERT_NE(lossy.port(), 0);

    LoopbackHost host;
    std::vector<std::unique_ptr<ZevoSocketDevice>> devices;
    for (std::uint32_t k = 0; k < 2 * kDevicesEach; ++k) {
        host.apduRetries = k < kDevicesEach ? 0 : 3;
        devices.push_back(host.createDevice(kFirstId + k, loopbackAddress(lossy.port()), 200));
    }
    const auto passesOfEach = [&](std::size_t atLeast) {
        const auto calls = host.observer->calls();
        for (std::uint32_t k = 0; k < 2 * kDevicesEach; ++k) {
            if (pollPasses(calls, kFirstId + k).size() < atLeast) {
                return false;
            }
        }
        return true;
    };
    // One more than counted: the last may be cut short by the end.
    ASSERT_TRUE(eventually([&] { return passesOfEach(kPasses + 1); }, 90s));
    devices.clear();

    const auto calls = host.observer->calls();
    std::size_t lostWithoutRetries = 0;
    for (std::uint32_t k = 0; k < 2 * kDevicesEach; ++k) {
        SCOPED_TRACE("device " + std::to_string(kFirstId + k));
        std::vector<PollPass> passes = pollPasses(calls, kFirstId + k);
        passes.resize(kPasses);
        expectRecordsFromCompletePasses(passes);
        if (k < kDevicesEach) {
            lostWithoutRetries += countFailed(passes);
        } else {
            EXPECT_EQ(countFailed(passes), 0u);
            EXPECT_EQ(countPosted(passes), kPasses);
        }
    }
    // 32 passes at a loss of about 37 % each: none lost would be a chance
    // of one in three million.
    EXPECT_GE(lostWithoutRetries, 1u);
}

}  // namespace
}  // namespace faults
