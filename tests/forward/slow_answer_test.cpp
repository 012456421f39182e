// The forwarder itself against a server of the test's own, its patience
// made short: a statement the server keeps waiting (its table locked by
// another session) is told once, and so is its end.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "standin/history/history_forwarder.h"
#include "standin/history/history_store.h"
#include "standin/history/postgres_connection.h"
#include "tests/faults/eventually.h"
#include "tests/forward/postgres_cluster.h"
#include "tests/support/scratch_directory.h"

namespace {

using namespace std::chrono_literals;
using faults::eventually;

// The forwarder's lines, as its thread reports them.
class ReportedLines {
public:
    void add(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
    }
    std::vector<std::string> all() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    std::size_t with(const std::string& part) {
        std::size_t count = 0;
        for (const std::string& line : all()) {
            count += line.find(part) != std::string::npos ? 1 : 0;
        }
        return count;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

TEST(SlowAnswerTest, AStatementKeptWaitingIsToldOnceAndItsEndOnce) {
    forward_tests::PostgresCluster cluster;
    if (!cluster.available()) {
        GTEST_SKIP() << cluster.skipReason();
    }
    testing_support::ScratchDirectory scratch;
    standin::HistoryStore history(scratch.file("history.db"));
    const std::vector<std::uint8_t> record(46, 0);
    history.append(300, "2026-12-25T12:00:00", record);

    standin::ForwarderSettings settings;
    settings.historyPath = history.path();
    settings.uri = cluster.uri();
    settings.hostName = "edge";
    settings.slowAnswer = 1s;
    ReportedLines lines;
    {
        standin::HistoryForwarder forwarder(settings, [&lines](const std::string& line) { lines.add(line); });
        ASSERT_TRUE(eventually([&] { return forwarder.forwardedRows() == 1; }, 30s));

        standin::PostgresConnection locker(cluster.uri());
        locker.execute("BEGIN");
        locker.execute("LOCK TABLE history IN ACCESS EXCLUSIVE MODE");
        history.append(300, "2026-12-25T12:00:05", record);
        ASSERT_TRUE(eventually([&] { return lines.with("has not answered") > 0; }, 30s));
        // Three times as long as it took to be told: a line every look at
        // the clock would be many by now.
        std::this_thread::sleep_for(3s);
        EXPECT_EQ(
            lines.with("the server has not answered for 1 s (is its table locked by another session?); rows "
                       "wait in the local history"),
            1u)
            << testing::PrintToString(lines.all());
        locker.execute("COMMIT");
        ASSERT_TRUE(eventually([&] { return forwarder.forwardedRows() == 2; }, 30s));
    }
    const std::vector<std::string> told = lines.all();
    ASSERT_EQ(told.size(), 2u) << testing::PrintToString(told);
    EXPECT_NE(told[1].find("forwarding to " + cluster.uri() + ": the server answered after "),
              std::string::npos)
        << told[1];
}

}  // namespace
