// zevo-host --forward against a real PostgreSQL server of the test's own:
// every row of each host's local history reaches the central table in
// order and once, across two hosts at once, a server outage, and a host
// killed while the server is down.
#include <gtest/gtest.h>

#include <json/json.h>

#include <csignal>
#include <ctime>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "standin/history/postgres_connection.h"
#include "standin/os/child_process.h"
#include "tests/forward/postgres_cluster.h"
#include "tests/support/history_rows.h"
#include "tests/support/host_config_text.h"
#include "tests/support/scratch_directory.h"

namespace {

using namespace std::chrono_literals;
using forward_tests::PostgresCluster;
using standin::ChildOutputs;
using standin::ChildProcess;
using testing_support::fileLines;
using testing_support::queryRows;
using Rows = std::vector<std::vector<std::string>>;
using testing_support::configText;
using testing_support::fleetConfig;

template <typename Condition>
bool eventually(Condition condition, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// The instant of a local "YYYY-MM-DDTHH:MM:SS", as seconds since the epoch.
std::string epochOfLocal(const std::string& text) {
    std::tm fields{};
    fields.tm_isdst = -1;
    if (strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &fields) == nullptr) {
        return "not a time: " + text;
    }
    return std::to_string(static_cast<long long>(std::mktime(&fields)));
}

class ForwardTest : public testing::Test {
protected:
    void SetUp() override {
        if (!cluster.available()) {
            GTEST_SKIP() << cluster.skipReason();
        }
        ChildOutputs outputs;
        outputs.pipeStdout = true;
        simulator = std::make_unique<ChildProcess>(
            std::vector<std::string>{BACNET_SIM_PATH, "--bind", "127.0.0.1:0"}, outputs);
        const std::optional<std::string> line = simulator->readLine(10s);
        ASSERT_TRUE(line && line->rfind("listening 127.0.0.1:", 0) == 0) << line.value_or("(nothing)");
        equipment = line->substr(std::string("listening ").size());
        simulator->forwardOutputTo(2);
    }

    // `count` devices from data id 300 on, polling the simulator.
    std::string config(unsigned count) {
        return scratch.write("site-" + std::to_string(count) + ".json",
                             configText(fleetConfig(equipment, 300, count, 1000)));
    }

    // A host named `name` with `devices` devices, its history and standard
    // error in files of that name, forwarding to `uri`.
    std::unique_ptr<ChildProcess> startHost(const std::string& name, unsigned devices, const std::string& uri,
                                            std::vector<std::string> more = {}) {
        std::vector<std::string> argv = {
            ZEVO_HOST_PATH, "--config", config(devices), "--history", history(name),
            "--forward",    uri,        "--host-name",   name};
        argv.insert(argv.end(), more.begin(), more.end());
        ChildOutputs outputs;
        outputs.stdoutPath = "/dev/null";
        outputs.stderrPath = scratch.file(name + ".stderr");
        return std::make_unique<ChildProcess>(argv, outputs);
    }

    std::string history(const std::string& name) const { return scratch.file(name + ".db"); }

    std::vector<std::string> standardError(const std::string& name) const {
        return fileLines(scratch.file(name + ".stderr"));
    }

    // The forwarder's lines among them.
    std::vector<std::string> forwardingLines(const std::string& name) const {
        std::vector<std::string> lines;
        for (const std::string& line : standardError(name)) {
            if (line.rfind("zevo-host: forwarding", 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    // The local history of `name`, seq, data id, the instant of savedAt,
    // record, in seq order.
    Rows localRows(const std::string& name) const {
        Rows rows = queryRows(history(name),
                              "SELECT seq, data_id, saved_at, lower(hex(record)) FROM history ORDER BY seq");
        for (auto& row : rows) {
            row[2] = epochOfLocal(row[2]);
        }
        return rows;
    }

    // The same columns of the server's rows of `name`, in `order`.
    Rows serverRows(const std::string& name, const std::string& order = "seq") const {
        return cluster.query(
            "SELECT seq, data_id, extract(epoch FROM saved_at)::bigint, encode(record, 'hex')"
            " FROM history WHERE host = '" +
            name + "' ORDER BY " + order);
    }

    std::size_t serverCount(const std::string& name) const {
        try {
            return std::stoul(
                cluster.query("SELECT count(*) FROM history WHERE host = '" + name + "'")[0][0]);
        } catch (const std::exception&) {
            return 0;  // no table yet, or the server is down
        }
    }

    std::size_t localCount(const std::string& name) const {
        return std::stoul(queryRows(history(name), "SELECT count(*) FROM history")[0][0]);
    }

    static std::size_t linesWith(const std::vector<std::string>& lines, const std::string& part) {
        std::size_t count = 0;
        for (const std::string& line : lines) {
            count += line.find(part) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    PostgresCluster cluster;
    testing_support::ScratchDirectory scratch;
    std::unique_ptr<ChildProcess> simulator;
    std::string equipment;
};

// The property of the 60 s run of two 50-device hosts in 16 s: three
// rounds of 100 devices make some 300 rows, saved at once by two processes
// and sent in batches of every size, enough to miss, repeat or reorder one.
TEST_F(ForwardTest, TwoHostsOfFiftyDevicesSendEveryRowInOrderOnce) {
    // The table as the page names it, with a column of the test's own that
    // numbers the rows as they arrive.
    cluster.query(
        "CREATE TABLE history(host TEXT, seq BIGINT, data_id BIGINT, saved_at TIMESTAMPTZ, record BYTEA,"
        " PRIMARY KEY (host, seq), arrival BIGSERIAL)");
    auto first = startHost("site-a", 50, cluster.uri(), {"--seconds", "16"});
    auto second = startHost("site-b", 50, cluster.uri(), {"--seconds", "16"});
    EXPECT_EQ(first->waitForExit(60s), 0);
    EXPECT_EQ(second->waitForExit(60s), 0);

    for (const std::string name : {"site-a", "site-b"}) {
        SCOPED_TRACE(name);
        const Rows local = localRows(name);
        EXPECT_GE(local.size(), 100u) << "every device saved at least one round";
        EXPECT_EQ(serverRows(name), local);
        EXPECT_EQ(serverRows(name, "arrival"), local) << "rows arrive in seq order";
        EXPECT_EQ(standardError(name), std::vector<std::string>{});
    }
}

TEST_F(ForwardTest, OutageOfTheServerLosesNothingAndIsReportedOnceEachWay) {
    // A password in the URI (trust needs none): it must never be printed.
    const std::string secret = "pw-never-shown";
    const std::string uri = "postgresql://postgres:" + secret + "@/postgres?host=" + cluster.directory();
    auto host = startHost("edge", 5, uri);
    ASSERT_TRUE(eventually([&] { return serverCount("edge") >= 5; }, 30s)) << "the first round forwarded";

    cluster.stop();
    const std::size_t savedBefore = localCount("edge");
    // Ten tries of the forwarder, two rounds of every device.
    std::this_thread::sleep_for(10s);
    EXPECT_GE(localCount("edge"), savedBefore + 5) << "devices saved on during the outage";
    cluster.start();

    ASSERT_TRUE(eventually([&] { return serverCount("edge") >= localCount("edge"); }, 30s));
    host->sendSignal(SIGTERM);
    EXPECT_EQ(host->waitForExit(30s), 0);

    EXPECT_EQ(serverRows("edge"), localRows("edge"));
    const std::vector<std::string> lines = standardError("edge");
    EXPECT_EQ(linesWith(lines, "server unreachable"), 1u) << testing::PrintToString(lines);
    EXPECT_EQ(linesWith(lines, "server reachable again"), 1u) << testing::PrintToString(lines);
    // A connection made while the server starts again may be refused as
    // well ("the database system is starting up"), a line of its own.
    for (const std::string& line : forwardingLines("edge")) {
        EXPECT_EQ(line.rfind("zevo-host: forwarding to postgresql://postgres:***@/postgres?host=", 0), 0u)
            << line;
    }
    EXPECT_EQ(linesWith(lines, secret), 0u) << testing::PrintToString(lines);
    // The table the forwarder made, as every host of the site writes it.
    EXPECT_EQ(cluster.query("SELECT column_name, data_type FROM information_schema.columns"
                            " WHERE table_name = 'history' ORDER BY ordinal_position"),
              (Rows{{"host", "text"},
                    {"seq", "bigint"},
                    {"data_id", "bigint"},
                    {"saved_at", "timestamp with time zone"},
                    {"record", "bytea"}}));
    EXPECT_EQ(cluster.query(
                  "SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid"
                  " AND a.attnum = ANY(i.indkey) WHERE i.indrelid = 'history'::regclass AND i.indisprimary"
                  " ORDER BY a.attnum"),
              (Rows{{"host"}, {"seq"}}));
}

TEST_F(ForwardTest, HostKilledWhileTheServerIsDownSendsItsRowsAfterItsRestart) {
    auto host = startHost("edge", 5, cluster.uri());
    ASSERT_TRUE(eventually([&] { return serverCount("edge") >= 5; }, 30s)) << "the first round forwarded";
    cluster.stop();
    const std::size_t sent = localCount("edge");
    ASSERT_TRUE(eventually([&] { return localCount("edge") >= sent + 5; }, 30s))
        << "a round saved while down";
    host->sendSignal(SIGKILL);
    host->waitForExit(10s);
    const Rows savedBeforeKill = localRows("edge");
    cluster.start();

    auto restarted = startHost("edge", 5, cluster.uri(), {"--seconds", "2"});
    EXPECT_EQ(restarted->waitForExit(30s), 0);
    const Rows onServer = serverRows("edge");
    ASSERT_GE(onServer.size(), savedBeforeKill.size());
    EXPECT_EQ(Rows(onServer.begin(), onServer.begin() + static_cast<long>(savedBeforeKill.size())),
              savedBeforeKill);
    EXPECT_EQ(onServer, localRows("edge"));
}

// Another session holds the table locked (a psql left open in a
// transaction, a migration): the host's INSERT waits for it, and a stop
// must not wait with it.
TEST_F(ForwardTest, StopWhileTheTableIsLockedEndsAndLeavesTheRestForTheNextStart) {
    auto host = startHost("edge", 5, cluster.uri());
    ASSERT_TRUE(eventually([&] { return serverCount("edge") >= 5; }, 30s)) << "the first round forwarded";
    standin::PostgresConnection locker(cluster.uri());
    locker.execute("BEGIN");
    locker.execute("LOCK TABLE history IN ACCESS EXCLUSIVE MODE");
    const std::size_t savedBefore = localCount("edge");
    ASSERT_TRUE(eventually([&] { return localCount("edge") >= savedBefore + 5; }, 30s))
        << "a round saved behind the lock";

    host->sendSignal(SIGTERM);
    EXPECT_EQ(host->waitForExit(30s), 0) << "the stop waited for the lock";
    locker.execute("COMMIT");
    // The host's statement was taken back, not left to run once the lock
    // goes: its session ends without it.
    ASSERT_TRUE(eventually(
        [&] {
            return cluster.query(
                       "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'zevo-host'"
                       " AND state = 'active' AND pid <> pg_backend_pid()") == Rows{{"0"}};
        },
        30s));
    const std::size_t left = localCount("edge") - serverCount("edge");
    EXPECT_GE(left, 5u);
    const std::vector<std::string> lines = standardError("edge");
    EXPECT_EQ(linesWith(lines,
                        "stopping with " + std::to_string(left) +
                            " rows not known to be on the server (the server did not take the rows within 5 s"
                            " of the stop); the local history keeps what is left"),
              1u)
        << testing::PrintToString(lines);

    auto restarted = startHost("edge", 5, cluster.uri(), {"--seconds", "2"});
    EXPECT_EQ(restarted->waitForExit(30s), 0);
    EXPECT_EQ(serverRows("edge"), localRows("edge"));
}

// A table of another shape than the host writes: the server refuses every
// batch and says why. That is told once, in the server's words, not as an
// outage, and tried again less and less often.
TEST_F(ForwardTest, TableOfAnotherShapeIsToldOnceInTheServersWordsAndTriedLessOften) {
    struct Case {
        std::string table;
        std::string words;
    };
    const Case cases[] = {
        {"CREATE TABLE history(host TEXT, seq BIGINT, data_id BIGINT, saved_at TIMESTAMPTZ, record BYTEA)",
         "there is no unique or exclusion constraint matching the ON CONFLICT specification"},
        {"CREATE TABLE history(host TEXT, seq BIGINT, data_id BIGINT, saved_at BIGINT, record BYTEA,"
         " PRIMARY KEY (host, seq))",
         "invalid input syntax for type bigint"},
    };
    // Every refused INSERT is a transaction rolled back.
    const auto rollbacks = [this] {
        return std::stol(
            cluster.query("SELECT xact_rollback FROM pg_stat_database WHERE datname = 'postgres'")[0][0]);
    };
    for (const Case& shape : cases) {
        SCOPED_TRACE(shape.table);
        cluster.query("DROP TABLE IF EXISTS history");
        cluster.query(shape.table);
        const long rollbacksBefore = rollbacks();
        EXPECT_EQ(startHost("edge", 5, cluster.uri(), {"--seconds", "10"})->waitForExit(60s), 0);

        const std::vector<std::string> lines = standardError("edge");
        EXPECT_EQ(
            linesWith(lines, "server refuses to take the rows, they wait in the local history: ERROR:  " +
                                 shape.words),
            1u)
            << testing::PrintToString(lines);
        EXPECT_EQ(linesWith(lines, "unreachable"), 0u) << testing::PrintToString(lines);
        EXPECT_EQ(linesWith(lines, "again"), 0u) << testing::PrintToString(lines);
        EXPECT_EQ(linesWith(lines, "rows not known to be on the server (the server refuses the rows)"), 1u)
            << testing::PrintToString(lines);
        EXPECT_EQ(serverCount("edge"), 0u);
        // Tries at once and after 1, 2 and 4 s more fit in the 10 s; one a
        // second would be nine or ten.
        const long tries = rollbacks() - rollbacksBefore;
        EXPECT_GE(tries, 1);
        EXPECT_LE(tries, 5);
    }
}

TEST_F(ForwardTest, TableMendedWhileTheHostRunsTakesEveryRowAndThatIsToldOnce) {
    cluster.query(
        "CREATE TABLE history(host TEXT, seq BIGINT, data_id BIGINT, saved_at TIMESTAMPTZ, record BYTEA)");
    auto host = startHost("edge", 5, cluster.uri());
    ASSERT_TRUE(eventually([&] { return linesWith(standardError("edge"), "server refuses") == 1; }, 30s));
    cluster.query("ALTER TABLE history ADD PRIMARY KEY (host, seq)");
    ASSERT_TRUE(eventually([&] { return serverCount("edge") >= 10; }, 90s));
    host->sendSignal(SIGTERM);
    EXPECT_EQ(host->waitForExit(30s), 0);

    EXPECT_EQ(serverRows("edge"), localRows("edge"));
    const std::vector<std::string> lines = forwardingLines("edge");
    ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("server refuses to take the rows"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("server takes the rows again after "), std::string::npos) << lines[1];
    const std::string resume = "; sending from seq 1";
    EXPECT_TRUE(lines[1].size() > resume.size() && lines[1].substr(lines[1].size() - resume.size()) == resume)
        << lines[1];
}

// A server that answers the connection with no (here: no such database)
// is there; it is not an outage.
TEST_F(ForwardTest, ConnectionTheServerRefusesIsToldOnceAsItsRefusal) {
    const std::string uri = "postgresql://postgres@/nosuchdb?host=" + cluster.directory();
    EXPECT_EQ(startHost("edge", 5, uri, {"--seconds", "6"})->waitForExit(60s), 0);
    const std::vector<std::string> lines = standardError("edge");
    EXPECT_EQ(linesWith(lines,
                        "server refuses to take the rows, they wait in the local history: connection to "
                        "server on socket"),
              1u)
        << testing::PrintToString(lines);
    EXPECT_EQ(linesWith(lines, "database \"nosuchdb\" does not exist"), 1u) << testing::PrintToString(lines);
    EXPECT_EQ(linesWith(lines, "unreachable"), 0u) << testing::PrintToString(lines);
}

TEST_F(ForwardTest, HistoryBehindTheServerRowsOfItsNameIsToldOnce) {
    EXPECT_EQ(startHost("edge", 5, cluster.uri(), {"--rounds", "2"})->waitForExit(30s), 0);
    ASSERT_GE(serverCount("edge"), 10u);
    // The same name with a new history: in 2 s it saves one round, five
    // rows, all below what the server holds, and they would never be sent.
    std::vector<std::string> argv = {ZEVO_HOST_PATH,
                                     "--config",
                                     config(5),
                                     "--history",
                                     scratch.file("new.db"),
                                     "--forward",
                                     cluster.uri(),
                                     "--host-name",
                                     "edge",
                                     "--seconds",
                                     "2"};
    ChildOutputs outputs;
    outputs.stdoutPath = "/dev/null";
    outputs.stderrPath = scratch.file("new.stderr");
    EXPECT_EQ(ChildProcess(argv, outputs).waitForExit(30s), 0);
    const std::vector<std::string> lines = fileLines(scratch.file("new.stderr"));
    EXPECT_EQ(linesWith(lines, "the server holds rows of host \"edge\" up to seq "), 1u)
        << testing::PrintToString(lines);
}

}  // namespace
