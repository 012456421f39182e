// A throw-away PostgreSQL server for one test (tests/forward/
// postgres-cluster.sh): its own data directory and Unix socket, stopped and
// started again at the test's will, removed with the object.
#pragma once

#include <string>
#include <vector>

namespace forward_tests {

class PostgresCluster {
public:
    PostgresCluster();
    ~PostgresCluster();

    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // False when no server could be started here; skipReason() says why.
    bool available() const { return !uri_.empty(); }
    const std::string& skipReason() const { return skipReason_; }

    // postgresql://postgres@/postgres?host=DIR
    const std::string& uri() const { return uri_; }
    // The URI's socket directory, for URIs of other forms.
    const std::string& directory() const { return directory_; }

    void stop();
    void start();

    // A role `user` that may create tables in the database postgres and
    // that the server asks for its password (SCRAM) over the socket, as a
    // site's server would; the other roles stay trusted. Restarts the
    // server, so that the rule holds for the next connection.
    void addPasswordRole(const std::string& user, const std::string& password);

    // Every row of `sql`, each column as text.
    std::vector<std::vector<std::string>> query(const std::string& sql) const;

private:
    std::string directory_;
    std::string uri_;
    std::string skipReason_;
};

}  // namespace forward_tests
