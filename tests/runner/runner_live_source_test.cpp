// What a running host's live view is given of a device: after a restart
// the newest saved row stands in for a record not yet posted, the events
// only where the host writes them, and the share of its recent passes.
#include <gtest/gtest.h>

#include "standin/history/history_store.h"
#include "standin/runner/runner_live_source.h"
#include "tests/support/scratch_directory.h"

namespace standin {
namespace {

std::vector<std::uint8_t> recordOf(std::uint8_t fill) {
    return std::vector<std::uint8_t>(46, fill);
}

class RunnerLiveSourceTest : public ::testing::Test {
protected:
    RunnerLiveSourceTest() {
        for (const std::uint32_t dataId : {300u, 301u, 302u}) {
            health.track(dataId, "127.0.0.1:47808");
        }
        // Rows from an earlier run of the host: 300's newest is the second.
        history.append(300, "2026-12-25T09:00:00+01:00", recordOf(1));
        history.append(301, "2026-12-25T09:00:01+01:00", recordOf(2));
        history.append(300, "2026-12-25T09:00:05+01:00", recordOf(3));
    }

    testing_support::ScratchDirectory scratch;
    HistoryStore history{scratch.file("history.db")};
    DeviceHealth health;
    LiveBook book;
};

TEST_F(RunnerLiveSourceTest, NewestSavedRowStandsInUntilTheDevicePostsOne) {
    const RunnerLiveSource source(health, book, history, true);

    DeviceDetail before = *source.device(300);
    EXPECT_EQ(before.latestRecord, recordOf(3));
    EXPECT_EQ(before.latestRecordSavedAt, "2026-12-25T09:00:05+01:00");
    EXPECT_EQ(source.device(301)->latestRecord, recordOf(2));
    // Nothing saved of it: nothing to show.
    EXPECT_TRUE(source.device(302)->latestRecord.empty());
    EXPECT_TRUE(source.device(302)->latestRecordSavedAt.empty());

    book.recordPosted(300, recordOf(9));
    const DeviceDetail after = *source.device(300);
    EXPECT_EQ(after.latestRecord, recordOf(9));
    EXPECT_TRUE(after.latestRecordSavedAt.empty());
    EXPECT_EQ(source.device(303), std::nullopt);
}

TEST_F(RunnerLiveSourceTest, EventsOnlyWhereTheHostWritesThem) {
    book.eventHappened(300, R"({"args":{},"dataId":300,"name":"Reset"})");
    const RunnerLiveSource writing(health, book, history, true);
    const RunnerLiveSource silent(health, book, history, false);

    EXPECT_TRUE(writing.device(300)->eventsKept);
    EXPECT_EQ(writing.device(300)->recentEvents.size(), 1u);
    EXPECT_FALSE(silent.device(300)->eventsKept);
    EXPECT_TRUE(silent.device(300)->recentEvents.empty());
}

TEST_F(RunnerLiveSourceTest, RecentPassesReachTheStatusAndTheCounts) {
    const FailedRead timeOut{OBJECT_ANALOG_INPUT, 3000244, TimedOut{std::chrono::milliseconds(500)}};
    health.roundCompleted(301, std::chrono::system_clock::now());
    health.passFailed(301, timeOut);
    health.roundCompleted(301, std::chrono::system_clock::now());
    const RunnerLiveSource source(health, book, history, true);

    for (const std::vector<DeviceStatus>& statuses : {source.devices(), source.deviceCounts()}) {
        ASSERT_EQ(statuses.size(), 3u);
        EXPECT_EQ(statuses[1].recentPassesCompleted, 2u);
        EXPECT_EQ(statuses[1].recentPasses, 3u);
        EXPECT_EQ(statuses[0].recentPasses, 0u);
    }
}

}  // namespace
}  // namespace standin
