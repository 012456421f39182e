#include "tests/forward/postgres_cluster.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "standin/history/postgres_connection.h"

namespace forward_tests {
namespace {

constexpr int kSkip = 77;

struct ScriptResult {
    int status = -1;
    std::string output;
};

// The script's standard output and error together; DIR never holds a
// quote (mkdtemp's letters and digits).
ScriptResult runScript(const std::string& command, const std::string& directory) {
    const std::string line = "'" POSTGRES_CLUSTER_SCRIPT "' " + command + " '" + directory + "' 2>&1";
    ScriptResult result;
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr) {
        result.output = "cannot run " POSTGRES_CLUSTER_SCRIPT;
        return result;
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        result.output += buffer;
    }
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    while (!result.output.empty() && result.output.back() == '\n') {
        result.output.pop_back();
    }
    return result;
}

void runOrThrow(const std::string& command, const std::string& directory) {
    const ScriptResult result = runScript(command, directory);
    if (result.status != 0) {
        throw std::runtime_error("postgres-cluster.sh " + command + ": " + result.output);
    }
}

}  // namespace

PostgresCluster::PostgresCluster() {
    // Under /tmp, not TMPDIR: the socket's path must stay short, and the
    // server's user (nobody, for a root test) must reach it.
    char pattern[] = "/tmp/zevo-pg-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        skipReason_ = "cannot make a directory for the cluster";
        return;
    }
    directory_ = pattern;
    const ScriptResult result = runScript("create", directory_);
    if (result.status == 0) {
        uri_ = result.output.substr(result.output.rfind('\n') + 1);
    } else {
        skipReason_ = (result.status == kSkip ? "" : "cannot start a PostgreSQL cluster: ") + result.output;
    }
}

PostgresCluster::~PostgresCluster() {
    if (!directory_.empty()) {
        runScript("remove", directory_);
    }
}

void PostgresCluster::stop() {
    runOrThrow("stop", directory_);
}

void PostgresCluster::start() {
    runOrThrow("start", directory_);
}

void PostgresCluster::addPasswordRole(const std::string& user, const std::string& password) {
    query("CREATE ROLE " + user + " LOGIN PASSWORD '" + password + "'");
    query("GRANT CREATE ON SCHEMA public TO " + user);
    // The first rule that matches decides: this one goes before initdb's
    // "local all all trust". Rewritten in place, it keeps its owner.
    const std::string rules = directory_ + "/data/pg_hba.conf";
    std::stringstream old;
    old << std::ifstream(rules).rdbuf();
    std::ofstream(rules, std::ios::trunc) << "local all " << user << " scram-sha-256\n" << old.str();
    stop();
    start();
}

std::vector<std::vector<std::string>> PostgresCluster::query(const std::string& sql) const {
    standin::PostgresConnection connection(uri_);
    return connection.execute(sql).rows;
}

}  // namespace forward_tests
