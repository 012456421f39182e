// The forwarder's backlog, as /metrics shows it: the rows saved and not
// known to be on the server, through an outage before the first answer
// and one after it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "standin/history/history_forwarder.h"
#include "standin/history/history_store.h"
#include "tests/faults/eventually.h"
#include "tests/forward/postgres_cluster.h"
#include "tests/support/scratch_directory.h"

namespace {

using namespace std::chrono_literals;
using faults::eventually;

TEST(ForwardBacklogTest, CountsTheRowsSavedAndNotYetOnTheServer) {
    forward_tests::PostgresCluster cluster;
    if (!cluster.available()) {
        GTEST_SKIP() << cluster.skipReason();
    }
    testing_support::ScratchDirectory scratch;
    standin::HistoryStore history(scratch.file("history.db"));
    const std::vector<std::uint8_t> record(46, 0);
    for (int row = 0; row < 3; ++row) {
        history.append(300, "2026-12-25T12:00:00", record);
    }

    cluster.stop();
    standin::ForwarderSettings settings;
    settings.historyPath = history.path();
    settings.uri = cluster.uri();
    settings.hostName = "edge";
    settings.retryPause = 200ms;
    standin::HistoryForwarder forwarder(settings, [](const std::string&) {});
    // Nothing is known to be on a server that never answered.
    EXPECT_EQ(forwarder.backlogRows(history.lastSeq()), 3u);

    cluster.start();
    ASSERT_TRUE(eventually([&] { return forwarder.backlogRows(history.lastSeq()) == 0; }, 30s));
    EXPECT_EQ(forwarder.forwardedRows(), 3u);

    cluster.stop();
    history.append(300, "2026-12-25T12:00:05", record);
    history.append(301, "2026-12-25T12:00:05", record);
    EXPECT_EQ(forwarder.backlogRows(history.lastSeq()), 2u);
    cluster.start();
    ASSERT_TRUE(eventually([&] { return forwarder.backlogRows(history.lastSeq()) == 0; }, 30s));
    EXPECT_EQ(forwarder.forwardedRows(), 5u);
    // A store opened on a history starts from its newest row.
    EXPECT_EQ(standin::HistoryStore(history.path()).lastSeq(), 5);
}

}  // namespace
