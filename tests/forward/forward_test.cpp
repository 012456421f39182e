// zevo-host --forward against a real PostgreSQL server of the test's own:
// every row of each host's local history reaches the central table in
// order and once, across two hosts at once, a server outage, and a host
// killed while the server is down.
#include <gtest/gtest.h>

#include <json/json.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdlib>

#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "standin/history/history_store.h"
#include "standin/history/postgres_connection.h"
#include "standin/history/record_fields.h"
#include "standin/history/record_text.h"
#include "standin/os/child_process.h"
#include "standin/time/local_time.h"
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

// The instant of a saved_at, as seconds since the epoch.
std::string epochOf(const std::string& savedAt) {
    const std::optional<standin::UnixSeconds> instant = standin::instantOf(savedAt);
    return instant ? std::to_string(*instant) : "not a time: " + savedAt;
}

// The central table's columns, name and type, in order.
Rows forwardedColumns() {
    Rows columns = {{"host", "text"},
                    {"seq", "bigint"},
                    {"data_id", "bigint"},
                    {"saved_at", "timestamp with time zone"},
                    {"record", "bytea"}};
    for (std::size_t k = 0; k < standin::kRecordBinaryInputs; ++k) {
        columns.push_back({standin::binaryInputKey(k), "smallint"});
    }
    for (std::size_t j = 0; j < standin::kRecordAnalogInputs; ++j) {
        columns.push_back({standin::analogInputKey(j), "real"});
    }
    return columns;
}

// The point columns of a query, "bi3000253, ..., ai3000247".
std::string pointColumnList() {
    std::string list;
    for (std::size_t k = 0; k < standin::kRecordBinaryInputs; ++k) {
        list += (list.empty() ? "" : ", ") + standin::binaryInputKey(k);
    }
    for (std::size_t j = 0; j < standin::kRecordAnalogInputs; ++j) {
        list += ", " + standin::analogInputKey(j);
    }
    return list;
}

// The fields of one RFC 4180 line: a quoted field's quotes dropped, its
// doubled quotes single.
std::vector<std::string> splitCsv(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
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
            row[2] = epochOf(row[2]);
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

    // Seq and the points of every row of `name` on the server, by seq: an
    // analog input as `zevo-host history` writes the single the server
    // holds, NULL as an empty text.
    Rows serverPoints(const std::string& name) const {
        Rows rows = cluster.query("SELECT seq, " + pointColumnList() + " FROM history WHERE host = '" + name +
                                  "' ORDER BY seq");
        for (auto& row : rows) {
            for (std::size_t j = 0; j < standin::kRecordAnalogInputs; ++j) {
                std::string& value = row[1 + standin::kRecordBinaryInputs + j];
                if (!value.empty()) {
                    value = standin::analogText(std::strtof(value.c_str(), nullptr));
                }
            }
        }
        return rows;
    }

    // Seq and the points of every row of `name`'s local history, as
    // `zevo-host history --format csv` lists them.
    Rows listedPoints(const std::string& name) {
        ChildOutputs outputs;
        outputs.stdoutPath = scratch.file(name + ".csv");
        EXPECT_EQ(
            ChildProcess({ZEVO_HOST_PATH, "history", "--history", history(name), "--format", "csv"}, outputs)
                .waitForExit(30s)
                .has_value(),
            true);
        const std::vector<std::string> lines = fileLines(scratch.file(name + ".csv"));
        Rows rows;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            std::vector<std::string> fields = splitCsv(lines[i]);
            // seq, savedAt, dataId, time, then the points.
            fields.erase(fields.begin() + 1, fields.begin() + 4);
            rows.push_back(std::move(fields));
        }
        return rows;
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
    // Taken by hand, and said once to be in sight of every user.
    EXPECT_EQ(linesWith(lines, "zevo-host: --forward: the password in the URI shows in the process list"), 1u)
        << testing::PrintToString(lines);
    // The table the forwarder made, as every host of the site writes it.
    EXPECT_EQ(cluster.query("SELECT column_name, data_type FROM information_schema.columns"
                            " WHERE table_name = 'history' ORDER BY ordinal_position"),
              forwardedColumns());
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
         "column \"saved_at\" is of type bigint but expression is of type timestamp with time zone"},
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

// A service forwards by its configuration's keys, and the password the
// server asks for stands in libpq's password file, named by passfile= in
// the URI or by PGPASSFILE; neither the configuration nor the command line
// holds it. Without the file the server's refusal is told, once.
TEST_F(ForwardTest, PasswordComesFromLibpqsPasswordFile) {
    const std::string secret = "pw-in-the-file";
    cluster.addPasswordRole("zevo", secret);
    const std::string passfile = scratch.write("pgpass", "*:*:*:zevo:" + secret + "\n");
    ASSERT_EQ(chmod(passfile.c_str(), 0600), 0) << "libpq ignores a file others may read";
    const std::string server = "postgresql://zevo@/postgres?host=" + cluster.directory();
    const struct {
        const char* name;
        std::string forward;
        std::string passfileVariable;
        bool sends;
    } cases[] = {
        {"by-passfile", server + "&passfile=" + passfile, "", true},
        {"by-pgpassfile", server, passfile, true},
        {"without-a-password", server, scratch.file("no-such-pgpass"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value site = testing_support::fleetConfig(equipment, 300, 3, 1000);
        site["forward"] = c.forward;
        site["hostName"] = c.name;
        std::vector<std::string> argv = {"/usr/bin/env", "-u", "PGPASSWORD", "-u", "PGPASSFILE"};
        if (!c.passfileVariable.empty()) {
            argv.push_back("PGPASSFILE=" + c.passfileVariable);
        }
        argv.insert(argv.end(), {ZEVO_HOST_PATH, "--config",
                                 scratch.write(std::string(c.name) + ".json", configText(site)), "--history",
                                 history(c.name), "--rounds", "1"});
        ChildOutputs outputs;
        outputs.stdoutPath = "/dev/null";
        outputs.stderrPath = scratch.file(std::string(c.name) + ".stderr");
        EXPECT_EQ(ChildProcess(argv, outputs).waitForExit(60s), 0);

        const std::vector<std::string> lines = standardError(c.name);
        EXPECT_EQ(linesWith(lines, secret), 0u) << testing::PrintToString(lines);
        if (c.sends) {
            EXPECT_GE(localCount(c.name), 3u);
            EXPECT_EQ(serverRows(c.name), localRows(c.name));
            EXPECT_EQ(lines, std::vector<std::string>{});
        } else {
            EXPECT_EQ(serverCount(c.name), 0u);
            EXPECT_EQ(linesWith(lines, "no password supplied"), 1u) << testing::PrintToString(lines);
        }
    }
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

// Every row's points as the history listing reads them from its record,
// and a row that is not a record (a buffer of another length) forwarded
// whole, with no points.
TEST_F(ForwardTest, PointColumnsHoldWhatTheHistoryListingReadsFromEachRecord) {
    standin::HistoryStore(history("edge"))
        .append(999, "2026-12-21T09:00:05", std::vector<std::uint8_t>(12, 7));
    EXPECT_EQ(startHost("edge", 5, cluster.uri(), {"--rounds", "3"})->waitForExit(60s), 0);

    const Rows listed = listedPoints("edge");
    ASSERT_GE(listed.size(), 16u) << "the odd row and three rounds of five devices";
    EXPECT_EQ(serverPoints("edge"), listed);
    EXPECT_EQ(cluster.query("SELECT seq, encode(record, 'hex'), num_nulls(" + pointColumnList() +
                            ") FROM history WHERE host = 'edge' AND length(record) <> 46"),
              (Rows{{"1", "070707070707070707070707", "23"}}));
}

// A table as an earlier version made it, with rows of that version: the
// point columns and the index are added, the old rows keep NULL points,
// the new ones have them.
TEST_F(ForwardTest, TableOfTheEarlierVersionGetsThePointColumnsAndTheIndex) {
    cluster.query(
        "CREATE TABLE history(host TEXT, seq BIGINT, data_id BIGINT, saved_at TIMESTAMPTZ, record BYTEA,"
        " PRIMARY KEY (host, seq))");
    cluster.query(
        "INSERT INTO history SELECT 'older', g, 300, now(), decode(repeat('01', 46), 'hex')"
        " FROM generate_series(1, 3) g");
    EXPECT_EQ(startHost("edge", 5, cluster.uri(), {"--rounds", "2"})->waitForExit(60s), 0);

    EXPECT_EQ(cluster.query("SELECT column_name, data_type FROM information_schema.columns"
                            " WHERE table_name = 'history' ORDER BY ordinal_position"),
              forwardedColumns());
    EXPECT_EQ(cluster.query("SELECT indexdef FROM pg_indexes WHERE tablename = 'history'"
                            " AND indexname = 'history_data_id_saved_at_idx'"),
              (Rows{{"CREATE INDEX history_data_id_saved_at_idx ON public.history USING btree (data_id, "
                     "saved_at)"}}));
    EXPECT_EQ(cluster.query("SELECT seq, num_nulls(" + pointColumnList() +
                            ") FROM history WHERE host = 'older' ORDER BY seq"),
              (Rows{{"1", "23"}, {"2", "23"}, {"3", "23"}}));
    const Rows listed = listedPoints("edge");
    ASSERT_GE(listed.size(), 10u);
    EXPECT_EQ(serverPoints("edge"), listed);
    EXPECT_EQ(serverRows("edge"), localRows("edge"));
}

// One device's last hour, as a trend asks for it, among a site's rows over
// days: the planner, with the table analysed and free to choose, reads it
// through the index rather than the whole table.
TEST_F(ForwardTest, OneDevicesLastHourIsReadThroughTheIndex) {
    EXPECT_EQ(startHost("edge", 5, cluster.uri(), {"--rounds", "1"})->waitForExit(60s), 0);
    ASSERT_GE(serverCount("edge"), 5u) << "the host made the table";
    // 100 devices saving every 10 s for some four days.
    cluster.query(
        "INSERT INTO history(host, seq, data_id, saved_at) SELECT 'site', g, 300 + g % 100,"
        " now() - (g / 100) * interval '10 s' FROM generate_series(1, 300000) g");
    cluster.query("ANALYZE history");

    standin::PostgresConnection session(cluster.uri());
    session.execute(
        "PREPARE last_hour(bigint) AS SELECT saved_at, ai3000244 FROM history"
        " WHERE data_id = $1 AND saved_at >= now() - interval '1 hour'");
    std::string plan;
    for (const auto& row : session.execute("EXPLAIN EXECUTE last_hour(342)").rows) {
        plan += row.at(0) + "\n";
    }
    EXPECT_NE(plan.find("Index Scan"), std::string::npos) << plan;
    EXPECT_NE(plan.find("history_data_id_saved_at_idx"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("Seq Scan"), std::string::npos) << plan;
    // Every 10 s of the hour, less one at the edge should the insert and
    // this read be seconds apart.
    const std::size_t hour = session.execute("EXECUTE last_hour(342)").rows.size();
    EXPECT_GE(hour, 300u);
    EXPECT_LE(hour, 361u);
}

}  // namespace
