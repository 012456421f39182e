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
        // Percent-escapes anywhere in a password, and an escaped key.
        {"postgresql://zevo:%73%33cr%65t@db.site/h", "postgresql://zevo:***@db.site/h"},
        {"postgresql://zevo:a%3Ab%26c@db.site/h", "postgresql://zevo:***@db.site/h"},
        {"postgresql://zevo@db.site/h?%70assword=s%26cret&sslmode=require",
         "postgresql://zevo@db.site/h?%70assword=***&sslmode=require"},
        {"postgresql://zevo@db.site/h?password=one&password=two",
         "postgresql://zevo@db.site/h?password=***&password=***"},
        {"postgresql://zevo:s3cret@[::1]:5432/h", "postgresql://zevo:***@[::1]:5432/h"},
        {"postgresql://zevo:@db.site/h", "postgresql://zevo:***@db.site/h"},
        // A password file is where the password is, not one.
        {"postgresql://zevo@db.site/h?passfile=/etc/zevo/pgpass",
         "postgresql://zevo@db.site/h?passfile=/etc/zevo/pgpass"},
        {"host=db.site passfile='/etc/zevo/pg pass' password=s3cret",
         "host=db.site passfile='/etc/zevo/pg pass' password=***"},
        {"passfile=/etc/zevo/pgpass host=db.site", "passfile=/etc/zevo/pgpass host=db.site"},
        // Words that only look like one.
        {"host=db.site application_name='x password=y'", "host=db.site application_name='x password=y'"},
        {"postgresql://db.site/h?application_name=password%3Dx",
         "postgresql://db.site/h?application_name=password%3Dx"},
        {"  password  =   s3cret   host=db", "  password  =   ***   host=db"},
    };
    for (const auto& [uri, masked] : cases) {
        EXPECT_EQ(standin::maskedUri(uri), masked) << uri;
    }
}

// A string libpq refuses: a password libpq reads before the fault is
// masked as any other, and so is every value libpq cannot judge, as it may
// be a password (a value after ':' or '=', up to where such a value ends).
TEST(ConnectionUriTest, StringsLibpqRefusesShowNoPassword) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"password=s3cret bogus", "password=*** bogus"},
        {"postgresql://zevo:s3cret@db.site/h?nosuchoption=1",
         "postgresql://zevo:***@db.site/h?nosuchoption=***"},
        {"postgresql://db.site/h?nosuchoption=1&password=s3cret", "postgresql:***&password=***"},
        {"postgresql://zevo:s3%zzcret@db.site/h", "postgresql:***@db.site/h"},
        {"host=db password='s3cret", "host=db password='***"},
    };
    for (const auto& [uri, masked] : cases) {
        EXPECT_EQ(standin::maskedUri(uri), masked) << uri;
    }
}

TEST(ConnectionUriTest, MessagesLoseThePasswordAsWrittenAndDecoded) {
    const std::string uri = "postgresql://zevo:p%40ss@db.site/history";
    EXPECT_EQ(standin::hideSecrets("bad token \"p%40ss\", user p@ss", uri), "bad token \"***\", user ***");
    EXPECT_EQ(standin::hideSecrets("nothing secret", uri), "nothing secret");
    EXPECT_EQ(standin::hideSecrets("it's, 'it\\'s'", "password='it\\'s' host=db"), "***, '***'");
}

TEST(ConnectionUriTest, OnlyWhatLibpqTakesIsAUri) {
    EXPECT_EQ(standin::connectionUriProblem("postgresql://zevo:s3cret@db.site/history"), "");
    EXPECT_EQ(standin::connectionUriProblem("host=db.site dbname=history"), "");
    EXPECT_NE(standin::connectionUriProblem("postgresql://db.site/history?nosuchoption=1"), "");
    for (const std::string uri : {"password=s3cret bogus", "postgresql://zevo:s3%zzcret@db.site/h"}) {
        const std::string problem = standin::connectionUriProblem(uri);
        EXPECT_NE(problem, "") << uri;
        EXPECT_EQ(problem.find("s3"), std::string::npos) << problem;
    }
}

// libpq checks option values only as it starts a connection; the host asks
// it at the start, so that a wrong value is a usage error there and not a
// server that seems to be down.
TEST(ConnectionUriTest, OptionValuesLibpqRefusesAreAProblemAtTheStart) {
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"postgresql://zevo:s3cret@db.site/h?sslmode=bogus", "invalid sslmode value: \"bogus\""},
        {"postgresql://db.site/h?target_session_attrs=bogus", "target_session_attrs"},
        {"host=a,b port=1,2,3 dbname=h", "could not match 3 port numbers to 2 hosts"},
        {"postgresql://db.site/h?connect_timeout=soon", "connect_timeout"},
    };
    for (const auto& [uri, words] : refused) {
        const std::string problem = standin::connectionUriProblem(uri);
        EXPECT_NE(problem.find(words), std::string::npos) << uri << ": " << problem;
        EXPECT_EQ(problem.find("s3cret"), std::string::npos) << problem;
    }
    for (const std::string uri : {"postgresql://zevo:s3cret@db-a:5433,db-b:5434/h?sslmode=require",
                                  "postgresql:///h?host=/run/pg,/run/pg2&connect_timeout=%2010%20",
                                  "host=db.site hostaddr=10.0.0.5 dbname=h target_session_attrs=read-write",
                                  "hostaddr=10.0.0.5,10.0.0.6 port=5432,5433 dbname=h"}) {
        EXPECT_EQ(standin::connectionUriProblem(uri), "") << uri;
    }
}

}  // namespace
