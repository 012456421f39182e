// A connection to the test's own server, told apart from a server that
// is not there, and made past a server of the list that never answers.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "standin/history/postgres_connection.h"
#include "tests/forward/postgres_cluster.h"
#include "tests/support/scratch_directory.h"

namespace {

using standin::PostgresConnection;
using standin::PostgresError;

class PostgresConnectionTest : public testing::Test {
protected:
    void SetUp() override {
        if (!cluster.available()) {
            GTEST_SKIP() << cluster.skipReason();
        }
    }

    forward_tests::PostgresCluster cluster;
};

TEST_F(PostgresConnectionTest, AServerThatSaysNoIsARefusalAndOneNotThereIsUnreachable) {
    testing_support::ScratchDirectory empty;
    const struct {
        std::string uri;
        PostgresError::Kind kind;
        std::string words;
    } cases[] = {
        {"postgresql://postgres@/nosuchdb?host=" + cluster.directory(), PostgresError::Kind::refused,
         "database \"nosuchdb\" does not exist"},
        {"postgresql://nosuchuser@/postgres?host=" + cluster.directory(), PostgresError::Kind::refused,
         "role \"nosuchuser\" does not exist"},
        {"postgresql://postgres@/postgres?host=" + empty.path(), PostgresError::Kind::unreachable,
         "No such file or directory"},
    };
    for (const auto& failing : cases) {
        SCOPED_TRACE(failing.uri);
        try {
            PostgresConnection connection(failing.uri);
            ADD_FAILURE() << "connected";
        } catch (const PostgresError& error) {
            EXPECT_EQ(error.kind(), failing.kind) << error.what();
            EXPECT_NE(std::string(error.what()).find(failing.words), std::string::npos) << error.what();
        }
    }
}

// The first server of the list takes the TCP connection into its backlog
// and never says a word; the second is the test's server.
TEST_F(PostgresConnectionTest, AServerOfTheListThatNeverAnswersIsPassedAfterItsConnectTimeout) {
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(silent, 4), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));

    PostgresConnection connection("host=127.0.0.1," + cluster.directory() + " port=" + port +
                                  ",5432 user=postgres dbname=postgres connect_timeout=2");
    EXPECT_EQ(connection.execute("SELECT 1").rows, (std::vector<std::vector<std::string>>{{"1"}}));
    close(silent);
}

}  // namespace
