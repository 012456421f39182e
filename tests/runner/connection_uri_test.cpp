// A --forward URI as the host prints it: every password masked, in each
// place libpq takes one from, and nothing else changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/history/connection_uri.h"

namespace {

TEST(ConnectionUriTest, PasswordsAreMaskedWhereverTheyAre) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"postgresql://zevo:s3cret@db.site:5432/history", "postgresql://zevo:***@db.site:5432/history"},
        {"postgres://zevo:s3cret@db.site/history", "postgres://zevo:***@db.site/history"},
        {"postgresql://zevo:p%40ss@db.site/history", "postgresql://zevo:***@db.site/history"},
        {"postgresql://zevo:a:b@db.site/history", "postgresql://zevo:***@db.site/history"},
        {"postgresql://zevo@db.site/history?password=s3cret&sslmode=require",
         "postgresql://zevo@db.site/history?password=***&sslmode=require"},
        {"postgresql:///history?host=/run/pg&pass%77ord=s3cret",
         "postgresql:///history?host=/run/pg&pass%77ord=***"},
        {"postgresql://zevo:one@db/h?password=two", "postgresql://zevo:***@db/h?password=***"},
        {"postgresql://zevo@db.site/history", "postgresql://zevo@db.site/history"},
        {"postgresql://db.site/history?user=zevo", "postgresql://db.site/history?user=zevo"},
        {"postgresql://db.site/a:b@c", "postgresql://db.site/a:b@c"},
        {"host=db.site password=s3cret dbname=history", "host=db.site password=*** dbname=history"},
        {"host=db.site password = 'two words' dbname=history",
         "host=db.site password = '***' dbname=history"},
        {"password='it\\'s' host=db", "password='***' host=db"},
        {"host=db.site dbname=history", "host=db.site dbname=history"},
    };
    for (const auto& [uri, masked] : cases) {
        EXPECT_EQ(standin::maskedUri(uri), masked) << uri;
    }
}

TEST(ConnectionUriTest, MessagesLoseThePasswordAsWrittenAndDecoded) {
    const std::string uri = "postgresql://zevo:p%40ss@db.site/history";
    EXPECT_EQ(standin::hideSecrets("bad token \"p%40ss\", user p@ss", uri), "bad token \"***\", user ***");
    EXPECT_EQ(standin::hideSecrets("nothing secret", uri), "nothing secret");
}

TEST(ConnectionUriTest, OnlyWhatLibpqTakesIsAUri) {
    EXPECT_EQ(standin::connectionUriProblem("postgresql://zevo:s3cret@db.site/history"), "");
    EXPECT_EQ(standin::connectionUriProblem("host=db.site dbname=history"), "");
    EXPECT_NE(standin::connectionUriProblem("postgresql://db.site/history?nosuchoption=1"), "");
    const std::string problem = standin::connectionUriProblem("password=s3cret bogus");
    EXPECT_NE(problem, "");
    EXPECT_EQ(problem.find("s3cret"), std::string::npos) << problem;
}

}  // namespace
