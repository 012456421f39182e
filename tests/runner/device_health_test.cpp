/*
 * Checks how DeviceHealth turns the passes of a device into a state, counts and lines for the
 * runner to write. Each test tracks data id 7 first, then reports completed rounds and failed
 * passes for it. A change of state gives a line and a repeat of the same state gives none, unless
 * verbose asks for a line per lost pass. Snapshots show the same history as numbers, among them
 * the share of recent passes that were completed. The time of a round is passed in, so no test
 * depends on the clock.
 */
#include "standin/runner/supervision/device_health.h"

#include <gtest/gtest.h>

namespace standin {
namespace {

using namespace std::chrono_literals;

// The kind of failure decides the state. A time-out or a failed send means nothing came back, so
// the device is offline; an error answer or an undecodable value means it did answer, so it is
// failing.
const FailedRead kTimeOutAt3000258{OBJECT_BINARY_INPUT, 3000258, TimedOut{3000ms}};
const FailedRead kErrorAt3000244{
    OBJECT_ANALOG_INPUT, 3000244,
    ErrorAnswered{{bacnet::ErrorClass::Object, bacnet::ErrorCode::UnknownObject}}};
const FailedRead kCancelledAt3000253{OBJECT_BINARY_INPUT, 3000253, Cancelled{}};
// A fixed moment, twelve hours after the epoch, so that lastRound can be compared exactly.
const std::chrono::system_clock::time_point kNoon{std::chrono::hours(12)};

// One thing that happens to data id 7, and the lines the runner writes for it.
struct Step {
    std::optional<FailedRead> failed;  // a failed pass; none: a completed round
    std::vector<std::string> lines;
};

// Data id 7 must be tracked before this. passFailed gives a list of lines and roundCompleted at
// most one, so both are brought into one vector to compare, and a step that should say nothing
// expects an empty one.
void play(DeviceHealth& health, const std::vector<Step>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        std::vector<std::string> lines;
        if (steps[i].failed) {
            lines = health.passFailed(7, *steps[i].failed);
        } else if (const auto line = health.roundCompleted(7, kNoon)) {
            lines.push_back(*line);
        }
        EXPECT_EQ(lines, steps[i].lines);
    }
}

// The address in these prefixes is the one given to track(), not one taken from the failure.
const std::string kOffline = "data id 7 (127.0.0.1:47808): offline: ";
const std::string kFailing = "data id 7 (127.0.0.1:47808): failing: ";
const std::string kPassFailed = "data id 7 (127.0.0.1:47808): pass failed: ";
const std::string kOnline = "data id 7 (127.0.0.1:47808): online again after ";

TEST(DeviceHealth, OneLineWhenADeviceGoesOfflineOrFailingAndOneWhenItComesBack) {
    struct Case {
        const char* name;
        // When set, each lost pass adds a "pass failed" line, which comes after the line for a
        // change of state if there is one.
        bool verbose;
        std::vector<Step> steps;
    };
    const std::string timeOut = "time-out after 3000 ms at binary-input 3000258";
    const std::string error = "error object/unknown-object at analog-input 3000244";
    const FailedRead refused{OBJECT_BINARY_INPUT, 3000253, SendFailed{"Connection refused"}};
    const std::string refusedText = "send failed: Connection refused at binary-input 3000253";
    const FailedRead undecodable{OBJECT_ANALOG_INPUT, 3000247, UndecodableValue{}};
    const std::string undecodableText = "undecodable value at analog-input 3000247";
    const Case cases[] = {
        {"rounds only", false, {{std::nullopt, {}}, {std::nullopt, {}}}},
        {"first pass fails",
         false,
         {{kTimeOutAt3000258, {kOffline + timeOut}}, {std::nullopt, {kOnline + "1 failed passes"}}}},
        {"passes lost the same way: the first cause told",
         false,
         {{std::nullopt, {}},
          {kTimeOutAt3000258, {kOffline + timeOut}},
          {refused, {}},
          {kTimeOutAt3000258, {}},
          {std::nullopt, {kOnline + "3 failed passes"}},
          {std::nullopt, {}},
          {kErrorAt3000244, {kFailing + error}},
          {undecodable, {}},
          {std::nullopt, {kOnline + "2 failed passes"}}}},
        {"from failing to offline and back: told each time, counted as one outage",
         false,
         {{kErrorAt3000244, {kFailing + error}},
          {kTimeOutAt3000258, {kOffline + timeOut}},
          {kTimeOutAt3000258, {}},
          {undecodable, {kFailing + undecodableText}},
          {refused, {kOffline + refusedText}},
          {std::nullopt, {kOnline + "5 failed passes"}}}},
        {"verbose: a line per lost pass",
         true,
         {{std::nullopt, {}},
          {kTimeOutAt3000258, {kOffline + timeOut, kPassFailed + timeOut}},
          {kErrorAt3000244, {kFailing + error, kPassFailed + error}},
          {kErrorAt3000244, {kPassFailed + error}},
          {std::nullopt, {kOnline + "3 failed passes"}}}},
        {"a cancelled wait is no failure",
         true,
         {{std::nullopt, {}},
          {FailedRead{OBJECT_BINARY_INPUT, 3000253, Cancelled{}}, {}},
          {std::nullopt, {}}}},
    };
    // A new DeviceHealth for each case, so the count in "online again after" starts from zero.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceHealth health(c.verbose);
        health.track(7, "127.0.0.1:47808");
        play(health, c.steps);
    }
}

TEST(DeviceHealth, SnapshotTellsStateLastRoundLastCauseAndCounts) {
    DeviceHealth health;
    health.track(7, "127.0.0.1:47808");
    health.track(8, "");
    // Tracking alone makes a snapshot available, in the state of a device that has had no pass
    // yet.
    ASSERT_EQ(health.snapshot(7)->state, DeviceState::NeverPolled);

    health.roundCompleted(7, kNoon);
    // Two time-outs around one error: three failed passes, counted as 2 and 1 by cause, and the
    // last of them leaves the device offline.
    health.passFailed(7, kTimeOutAt3000258);
    health.passFailed(7, kErrorAt3000244);
    health.passFailed(7, kTimeOutAt3000258);
    DeviceHealthSnapshot seven = *health.snapshot(7);
    EXPECT_EQ(seven.state, DeviceState::Offline);
    // Failed passes leave the time of the last completed round as it was.
    EXPECT_EQ(seven.lastRound, kNoon);
    EXPECT_EQ(seven.lastFailure, kTimeOutAt3000258);
    EXPECT_EQ(seven.roundsCompleted, 1u);
    EXPECT_EQ(seven.failedPasses, 3u);
    const std::map<ReadFailureKind, std::uint64_t> byCause = {{ReadFailureKind::TimeOut, 2},
                                                              {ReadFailureKind::Error, 1}};
    EXPECT_EQ(seven.failedPassesByCause, byCause);

    health.roundCompleted(7, kNoon + 5s);
    seven = *health.snapshot(7);
    EXPECT_EQ(seven.state, DeviceState::Online);
    EXPECT_EQ(seven.lastRound, kNoon + 5s);
    EXPECT_EQ(seven.lastFailure, kTimeOutAt3000258);  // still there to be read
    EXPECT_EQ(seven.roundsCompleted, 2u);

    const auto all = health.snapshot();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].dataId, 8u);
    EXPECT_EQ(all[1].state, DeviceState::NeverPolled);
    EXPECT_EQ(all[1].lastRound, std::nullopt);
    // Data id 9 was not tracked: it has no snapshot, and a failure reported for it gives no lines
    // and does not create it.
    EXPECT_EQ(health.snapshot(9), std::nullopt);
    EXPECT_TRUE(health.passFailed(9, kTimeOutAt3000258).empty());
    EXPECT_EQ(std::string(nameOf(DeviceState::NeverPolled)), "never polled");
    EXPECT_EQ(std::string(nameOf(DeviceState::Failing)), "failing");
}

// The share of recent passes is of the last 100 only: outcomes older than
// that drop out one by one as new ones come, and a cancelled wait is none.
TEST(DeviceHealth, RecentPassesHoldTheLastHundredOutcomes) {
    DeviceHealth health;
    health.track(7, "127.0.0.1:47808");
    // Takes a fresh snapshot at each call and returns completed passes first, then all passes that
    // count.
    const auto recent = [&health] {
        const DeviceHealthSnapshot seven = *health.snapshot(7);
        return std::make_pair(seven.recentPassesCompleted, seven.recentPasses);
    };
    EXPECT_EQ(recent(), std::make_pair(0u, 0u));

    for (int i = 0; i < 30; ++i) {
        health.passFailed(7, kTimeOutAt3000258);
    }
    health.passFailed(7, kCancelledAt3000253);
    // Still 30 after the cancelled wait, which counts neither as completed nor as failed.
    EXPECT_EQ(recent(), std::make_pair(0u, 30u));
    // 30 failed and 70 completed fill the hundred exactly, so nothing has dropped out yet.
    for (int i = 0; i < 70; ++i) {
        health.roundCompleted(7, kNoon);
    }
    EXPECT_EQ(recent(), std::make_pair(70u, 100u));
    // Each new completed pass pushes out one of the 30 failed ones.
    for (int i = 0; i < 10; ++i) {
        health.roundCompleted(7, kNoon);
    }
    EXPECT_EQ(recent(), std::make_pair(80u, 100u));
    // The other 20 failed passes drop out here: 80 completed and 20 more make 100 of 100.
    for (int i = 0; i < 20; ++i) {
        health.roundCompleted(7, kNoon);
    }
    EXPECT_EQ(recent(), std::make_pair(100u, 100u));
    // Then a failed one pushes out a completed one.
    health.passFailed(7, kErrorAt3000244);
    EXPECT_EQ(recent(), std::make_pair(99u, 100u));
    // This count covers the whole time since track(), not the last hundred: 30 time-outs and one
    // error, without the cancelled wait.
    EXPECT_EQ(health.snapshot(7)->failedPasses, 31u);
}

}  // namespace
}  // namespace standin
