// Hosts that start at once against a table of the earlier version each
// find the point columns and the index missing and add them: whichever
// comes second must find its work done, not fail.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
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

TEST(SchemaRaceTest, HostsStartingAtOnceBringAnEarlierTableUpToDateWithoutAWord) {
    forward_tests::PostgresCluster cluster;
    if (!cluster.available()) {
        GTEST_SKIP() << cluster.skipReason();
    }
    testing_support::ScratchDirectory scratch;
    standin::HistoryStore history(scratch.file("history.db"));
    history.append(300, "2026-12-25T12:00:00", std::vector<std::uint8_t>(46, 1));

    constexpr int kHosts = 6;
    std::mutex mutex;
    std::vector<std::string> lines;
    // A few tries, each on a table made afresh: the hosts' connections
    // come within milliseconds of each other, and the race is in them.
    for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE(attempt);
        cluster.query("DROP TABLE IF EXISTS history");
        cluster.query(
            "CREATE TABLE history(host TEXT, seq BIGINT, data_id BIGINT, saved_at TIMESTAMPTZ, record BYTEA,"
            " PRIMARY KEY (host, seq))");
        std::vector<std::unique_ptr<standin::HistoryForwarder>> hosts;
        for (int host = 0; host < kHosts; ++host) {
            standin::ForwarderSettings settings;
            settings.historyPath = history.path();
            settings.uri = cluster.uri();
            settings.hostName = "host-" + std::to_string(host);
            hosts.push_back(
                std::make_unique<standin::HistoryForwarder>(settings, [&](const std::string& line) {
                    std::lock_guard<std::mutex> lock(mutex);
                    lines.push_back(line);
                }));
        }
        ASSERT_TRUE(eventually(
            [&] {
                return cluster.query("SELECT count(*) FROM history") ==
                       std::vector<std::vector<std::string>>{{std::to_string(kHosts)}};
            },
            30s));
        hosts.clear();
        EXPECT_EQ(cluster.query("SELECT count(*) FROM history WHERE ai3000247 IS NOT NULL"),
                  (std::vector<std::vector<std::string>>{{std::to_string(kHosts)}}));
        EXPECT_EQ(cluster.query("SELECT count(*) FROM pg_indexes WHERE tablename = 'history'"
                                " AND indexname = 'history_data_id_saved_at_idx'"),
                  (std::vector<std::vector<std::string>>{{"1"}}));
    }
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(lines, std::vector<std::string>{});
}

}  // namespace
