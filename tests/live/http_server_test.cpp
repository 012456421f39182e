// The live view's server against what a hostile or broken client sends,
// over real loopback connections: each bad request gets its 4xx answer or
// the connection closed, and the server answers the next client as before.
#include <netinet/in.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "standin/live/http_server.h"
#include "tests/live/loopback_client.h"

namespace standin {
namespace {

using namespace std::chrono_literals;
using testing_support::Connection;
using testing_support::statusLine;

// Short time-outs, so the slow client's case takes a second, not five.
HttpLimits testLimits() {
    HttpLimits limits;
    limits.requestTime = 800ms;
    limits.connections = 8;
    return limits;
}

// Echoes the target, so a test can tell from the body which request was answered: /abc gives
// "hello /abc".
HttpReply hello(const HttpRequest& request) {
    HttpReply reply;
    reply.contentType = "text/plain";
    reply.body = "hello " + request.target;
    reply.route = "test";
    return reply;
}

void ignoreTiming(const char*, double) {}

class HttpServerTest : public ::testing::Test {
protected:
    // Before the server, which counts into it until it stops.
    std::atomic<int> handled{0};
    HttpServer server{{0x7F000001, 0},
                      HostNames{},
                      testLimits(),
                      [this](const HttpRequest& request) {
                          // Counted before the reply is made, so a count of 0 shows that a request
                          // was refused before it got to the handler. The count is atomic because
                          // the handler runs while the test's own thread is busy as the client.
                          ++handled;
                          return hello(request);
                      },
                      ignoreTiming};

    // `text` with "{host}" replaced by the server's own address and port.
    std::string withHost(std::string text) const {
        const std::string port = std::to_string(server.port());
        // Each round searches from the start again and ends when no marker is left. That is
        // certain to happen, because the replacement holds no marker itself. The 6 is the length
        // of "{host}", and of "{port}" below.
        for (std::size_t at; (at = text.find("{host}")) != std::string::npos;) {
            text.replace(at, 6, "127.0.0.1:" + port);
        }
        for (std::size_t at; (at = text.find("{port}")) != std::string::npos;) {
            text.replace(at, 6, port);
        }
        return text;
    }

    // The server still answers a well-formed request.
    void expectStillServing() {
        Connection client(server.port());
        // Connection: close makes the server end the connection after its answer, so the read
        // below finishes on the close and not on its 2 s limit. The ASSERT leaves only this helper
        // when it fails; the calling test goes on.
        ASSERT_TRUE(client.send(withHost("GET /fine HTTP/1.1\r\nHost: {host}\r\nConnection: close\r\n\r\n")));
        const std::string answer = client.readUntilClosed(2s);
        EXPECT_EQ(statusLine(answer), "HTTP/1.1 200 OK");
        EXPECT_NE(answer.find("hello /fine"), std::string::npos);
    }
};

TEST_F(HttpServerTest, AnswersGetAndKeepsTheConnectionForTheNext) {
    Connection client(server.port());
    // Both requests go out in one send, so the second is already there while the first is being
    // answered. The server has to keep the bytes that follow the first header and read them as the
    // next request. Only the second asks for the close, which ends the read.
    ASSERT_TRUE(
        client.send(withHost("GET /a HTTP/1.1\r\nHost: {host}\r\n\r\nGET /b HTTP/1.1\r\nHost: "
                             "{host}\r\nConnection: close\r\n\r\n")));
    const std::string answers = client.readUntilClosed(2s);
    EXPECT_NE(answers.find("hello /a"), std::string::npos);
    EXPECT_NE(answers.find("hello /b"), std::string::npos);
    EXPECT_EQ(handled, 2);
}

TEST_F(HttpServerTest, HeadGetsTheHeaderOfTheGetAnswerWithoutItsBody) {
    Connection client(server.port());
    ASSERT_TRUE(client.send(withHost("HEAD /abc HTTP/1.1\r\nHost: {host}\r\nConnection: close\r\n\r\n")));
    const std::string answer = client.readUntilClosed(2s);
    EXPECT_EQ(statusLine(answer), "HTTP/1.1 200 OK");
    // The length is that of the body a GET would get: "hello /abc" is 10 bytes.
    EXPECT_NE(answer.find("Content-Length: 10\r\n"), std::string::npos) << answer;
    // The 4 skips the blank line that ends the header. Were that line missing, npos + 4 would wrap
    // round to 3 and the leftover text would fail the comparison.
    EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), "");
}

TEST_F(HttpServerTest, AnswersTheNamesItIsKnownByAndHttp10WithoutHost) {
    // With no extra names configured, the server still goes by its own address and by localhost,
    // in upper or lower case. HTTP/1.0 does not require a Host header, so the last request is
    // answered without one.
    for (const char* request : {"GET /n HTTP/1.1\r\nHost: {host}\r\nConnection: close\r\n\r\n",
                                "GET /n HTTP/1.1\r\nHost: LocalHost:{port}\r\nConnection: close\r\n\r\n",
                                "GET /n HTTP/1.0\r\n\r\n"}) {
        SCOPED_TRACE(request);
        Connection client(server.port());
        ASSERT_TRUE(client.send(withHost(request)));
        const std::string answer = client.readUntilClosed(2s);
        EXPECT_NE(answer.find("200 OK\r\n"), std::string::npos) << answer;
    }
    EXPECT_EQ(handled, 3);
}

TEST_F(HttpServerTest, ForeignHostGetsAShortRefusalAndNothingOfTheAnswer) {
    Connection client(server.port());
    // The port is the server's own, so the name alone is the ground for the refusal.
    ASSERT_TRUE(client.send("GET /api/devices HTTP/1.1\r\nHost: attacker.example:" +
                            std::to_string(server.port()) + "\r\nConnection: close\r\n\r\n"));
    const std::string answer = client.readUntilClosed(2s);
    EXPECT_EQ(statusLine(answer), "HTTP/1.1 421 Misdirected Request");
    EXPECT_EQ(answer.find("hello"), std::string::npos);
    EXPECT_NE(answer.find("not a name this server answers to"), std::string::npos) << answer;
    EXPECT_EQ(handled, 0);
}

TEST_F(HttpServerTest, EveryAnswerForbidsLoadingFromElsewhere) {
    Connection client(server.port());
    ASSERT_TRUE(client.send(withHost("GET / HTTP/1.1\r\nHost: {host}\r\nConnection: close\r\n\r\n")));
    const std::string answer = client.readUntilClosed(2s);
    EXPECT_NE(answer.find("Content-Security-Policy: default-src 'self'"), std::string::npos);
    EXPECT_NE(answer.find("X-Content-Type-Options: nosniff"), std::string::npos);
}

// One row of the table below: what the client sends and how the server must end it. The test
// passes the bytes through withHost(), so they may hold "{host}" or "{port}".
struct BadRequest {
    // Becomes part of the test's name, for which GoogleTest allows only letters, digits and
    // underscores. It must also be unique within the table.
    const char* name;
    // A std::string and not a char pointer, because the bytes may include zeros.
    std::string bytes;
    // The status line expected; empty: the server only closes.
    std::string answer;
};

// GoogleTest finds this by argument type when it prints a parameter. Without it, a failure would
// show the struct as raw bytes.
void PrintTo(const BadRequest& request, std::ostream* out) {
    *out << request.name;
}

class BadRequestTest : public HttpServerTest, public ::testing::WithParamInterface<BadRequest> {};

// Builds a well-ended request with `count` short headers, X-0, X-1 and so on, and no Host. For 65
// of them the whole text is only 593 bytes, so it is their number and not their size that is too
// much.
std::string manyHeaders(int count) {
    std::string text = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < count; ++i) {
        text += "X-" + std::to_string(i) + ": y\r\n";
    }
    return text + "\r\n";
}

// The binary case gives its length, 11, because its first zero byte would otherwise end the
// string. The header that never ends lacks the final blank line, so there is nothing to answer:
// the server waits out its 800 ms and closes without a word, well within the 3 s the test reads
// for. The POST and the GET with the same body differ on purpose: the method is refused with 405,
// the body with 400.
INSTANTIATE_TEST_SUITE_P(
    Table, BadRequestTest,
    ::testing::Values(
        BadRequest{"header_of_100_KB",
                   "GET / HTTP/1.1\r\nX-Big: " + std::string(100 * 1024, 'a') + "\r\n\r\n",
                   "HTTP/1.1 431 Request Header Fields Too Large"},
        BadRequest{"ten_thousand_headers", manyHeaders(10000),
                   "HTTP/1.1 431 Request Header Fields Too Large"},
        BadRequest{"headers_past_the_count", manyHeaders(65), "HTTP/1.1 431 Request Header Fields Too Large"},
        BadRequest{"request_line_without_version", "GET /\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        BadRequest{"path_with_dot_dot", "GET /assets/../../etc/passwd HTTP/1.1\r\n\r\n",
                   "HTTP/1.1 400 Bad Request"},
        BadRequest{"path_not_from_the_root", "GET http://elsewhere/ HTTP/1.1\r\n\r\n",
                   "HTTP/1.1 400 Bad Request"},
        BadRequest{"percent_in_path", "GET /assets/%2e%2e/x HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        BadRequest{"post", "POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc",
                   "HTTP/1.1 405 Method Not Allowed"},
        BadRequest{"delete", "DELETE / HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
        BadRequest{"get_with_a_body", "GET / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc",
                   "HTTP/1.1 400 Bad Request"},
        BadRequest{"http_2_preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        BadRequest{"binary_noise", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11),
                   "HTTP/1.1 400 Bad Request"},
        BadRequest{"header_never_ends", "GET / HTTP/1.1\r\nHost: {host}\r\n", ""},
        // A name of somebody else's, which their DNS may point here.
        BadRequest{"host_of_another_site", "GET / HTTP/1.1\r\nHost: attacker.example:18080\r\n\r\n",
                   "HTTP/1.1 421 Misdirected Request"},
        BadRequest{"own_address_at_another_port", "GET / HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n",
                   "HTTP/1.1 421 Misdirected Request"},
        BadRequest{"no_host_in_http_1_1", "GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        BadRequest{"two_hosts", "GET / HTTP/1.1\r\nHost: {host}\r\nHost: attacker.example\r\n\r\n",
                   "HTTP/1.1 400 Bad Request"}),
    [](const ::testing::TestParamInfo<BadRequest>& info) { return std::string(info.param.name); });

TEST_P(BadRequestTest, IsRefusedAndTheServerServesOn) {
    {
        // The inner block ends this client before the next one connects, so the check at the end
        // starts with the refused connection gone on both sides.
        Connection client(server.port());
        ASSERT_TRUE(client.connected());
        // A server that refuses early may close before all is sent.
        client.send(withHost(GetParam().bytes));
        // Tells a close by the server from a read that ran out of time. Both can leave the same
        // text, and for the case with no answer that text is empty.
        bool closed = false;
        const std::string answer = client.readUntilClosed(3s, &closed);
        EXPECT_TRUE(closed) << "the connection is closed after a refusal";
        if (GetParam().answer.empty()) {
            EXPECT_EQ(answer, "");
        } else {
            EXPECT_EQ(statusLine(answer), GetParam().answer);
        }
    }
    // Has to come before expectStillServing(), whose own request reaches the handler and raises
    // the count to 1.
    EXPECT_EQ(handled, 0) << "no bad request reaches the handler";
    expectStillServing();
}

TEST_F(HttpServerTest, ClientSendingAByteASecondIsClosedAtTheRequestTimeOut) {
    Connection slow(server.port());
    const std::string request = withHost("GET / HTTP/1.1\r\nHost: {host}\r\n\r\n");
    const auto start = std::chrono::steady_clock::now();
    bool closedEarly = false;
    // One byte goes out about every 300 ms, the time the read below waits. Each gap is shorter
    // than the 800 ms allowed, so a limit that started afresh with every byte would not fire; it
    // has to cover the request as a whole. With a five-digit port the request is 41 bytes and
    // would take some 12 s to send.
    for (const char byte : request) {
        if (!slow.send(std::string(1, byte))) {
            break;
        }
        bool closed = false;
        slow.readUntilClosed(300ms, &closed);
        if (closed) {
            closedEarly = true;
            break;
        }
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(closedEarly) << "the trickling client was cut off";
    EXPECT_LT(took, 3s) << "well before it finished its request";
    EXPECT_EQ(handled, 0);
    expectStillServing();
}

TEST_F(HttpServerTest, IdleKeepAliveConnectionIsClosed) {
    Connection client(server.port());
    // Nothing here asks for a close, so the one expected below comes from the server's own limit
    // on a connection that stays quiet after its answer.
    ASSERT_TRUE(client.send(withHost("GET /a HTTP/1.1\r\nHost: {host}\r\n\r\n")));
    bool closed = false;
    const std::string answer = client.readUntilClosed(3s, &closed);
    EXPECT_NE(answer.find("hello /a"), std::string::npos);
    EXPECT_TRUE(closed);
}

// Clients 1, 2, ... connect from 127.0.0.11, 127.0.0.12, ...: all of
// 127.0.0.0/8 is loopback.
std::uint32_t clientAddress(int client) {
    // INADDR_LOOPBACK is in host byte order, so plain addition works: client 1 is 0x7F00000B,
    // which is 127.0.0.11. Different source addresses let one process appear as several clients.
    return INADDR_LOOPBACK + 10 + static_cast<std::uint32_t>(client);
}

// One case of a server with limited room: who holds connections, who comes next and which
// connection must give way. The displaced one is given as an index into the open list, counted
// from 0.
struct Crowd {
    const char* name;
    // The client of each connection already open, each waiting in the
    // middle of its request header, in the order they came.
    std::vector<int> open;
    // Numbered like the clients in the open list, and may be one of them, in which case it already
    // has a share of its own.
    int newcomer;
    // The connection closed to make room for it; -1: none.
    int displaced;
};

void PrintTo(const Crowd& crowd, std::ostream* out) {
    *out << crowd.name;
}

class ConnectionRoomTest : public ::testing::TestWithParam<Crowd> {
protected:
    // Six places with at most three for each client, so a client can reach its own share while the
    // server still has room, and all places can be taken with the clients holding unequal numbers.
    static HttpLimits roomLimits() {
        HttpLimits limits;
        limits.connections = 6;
        limits.connectionsPerClient = 3;
        // No connection of a case ends by time.
        limits.requestTime = 60s;
        return limits;
    }

    HttpServer server{{0x7F000001, 0}, HostNames{}, roomLimits(), hello, ignoreTiming};
};

// In the third case client 1 holds indexes 1, 2 and 4. Its own oldest, 1, goes, although index 0
// of client 2 has waited longer. In the last two all six places are taken: client 1 holds three,
// client 2 two and client 3 one. Client 1 loses its oldest, index 1, whether the newcomer is the
// unknown client 4 or client 2, which has fewer than client 1.
INSTANTIATE_TEST_SUITE_P(
    Table, ConnectionRoomTest,
    ::testing::Values(Crowd{"room_left", {1, 1, 2, 2}, 2, -1}, Crowd{"own_share_full", {1, 1, 1}, 1, 0},
                      Crowd{"own_share_full_among_others", {2, 1, 1, 2, 1}, 1, 1},
                      Crowd{"all_full_the_largest_gives_way", {2, 1, 1, 3, 1, 2}, 4, 1},
                      Crowd{"all_full_a_smaller_client_comes_again", {2, 1, 1, 3, 1, 2}, 2, 1}),
    [](const ::testing::TestParamInfo<Crowd>& info) { return std::string(info.param.name); });

TEST_P(ConnectionRoomTest, ANewcomerIsAnsweredAndOnlyTheLongestWaitingOfTheFullestGivesWay) {
    std::vector<std::unique_ptr<Connection>> open;
    for (const int client : GetParam().open) {
        // Opened one after the other, so the index in this vector is also the order of arrival
        // that the expected index refers to.
        open.push_back(std::make_unique<Connection>(server.port(), clientAddress(client)));
        ASSERT_TRUE(open.back()->connected());
        // A request line without the blank line that ends the header: the server has to keep
        // waiting for more, which makes the connection one that may be displaced.
        ASSERT_TRUE(open.back()->send("GET / HTTP/1.1\r\n"));
    }
    Connection newcomer(server.port(), clientAddress(GetParam().newcomer));
    ASSERT_TRUE(newcomer.send("GET /n HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                              "\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(statusLine(newcomer.readUntilClosed(5s)), "HTTP/1.1 200 OK");
    if (GetParam().displaced >= 0) {
        bool closed = false;
        open[static_cast<std::size_t>(GetParam().displaced)]->readUntilClosed(5s, &closed);
        EXPECT_TRUE(closed) << "connection " << GetParam().displaced << " gave way";
    }
    // A close the server made would have reached the client by now.
    std::this_thread::sleep_for(300ms);
    for (std::size_t i = 0; i < open.size(); ++i) {
        // A displaced index of -1 matches no connection, so in that case every one of them must
        // still be open.
        if (static_cast<int>(i) != GetParam().displaced) {
            EXPECT_FALSE(open[i]->closedByServer()) << "connection " << i << " is left open";
        }
    }
}

TEST(HttpServerConnections, WithEveryConnectionBeingAnsweredANewcomerIsClosedOnArrival) {
    HttpLimits limits;
    limits.connections = 2;
    // Long enough that no stalled answer is ended by time while the test runs, which would free a
    // place for the extra client.
    limits.writeTime = 60s;
    // Far more than loopback's socket buffers take: the answers stay
    // unfinished while the clients read nothing.
    const auto large = [](const HttpRequest&) {
        HttpReply reply;
        reply.contentType = "text/plain";
        reply.body.assign(64 * 1024 * 1024, 'x');
        return reply;
    };
    HttpServer server({0x7F000001, 0}, HostNames{}, limits, large, ignoreTiming);
    const std::string request =
        "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n\r\n";
    std::vector<std::unique_ptr<Connection>> stalled;
    for (int i = 0; i < 2; ++i) {
        stalled.push_back(std::make_unique<Connection>(server.port()));
        ASSERT_TRUE(stalled.back()->send(request));
    }
    for (const auto& connection : stalled) {
        // The server must have begun both answers before the extra client comes. A connection
        // still waiting for its request could be closed to make room, and the newcomer would then
        // be served.
        ASSERT_TRUE(connection->sendsWithin(5s)) << "its answer has begun: the connection is busy";
    }
    Connection extra(server.port(), clientAddress(1));
    // The result is not checked, because the server may close the connection before the request
    // has gone out.
    extra.send(request);
    bool closed = false;
    // The close comes without even a status line.
    EXPECT_EQ(extra.readUntilClosed(5s, &closed), "");
    EXPECT_TRUE(closed);
}

// No descriptor left for a newcomer: the server closes a waiting
// connection for it rather than leave it in the listen queue behind the
// slow ones until their time runs out.
TEST(HttpServerConnections, NoDescriptorLeftDisplacesAWaitingConnection) {
#if defined(ZEVO_SANITIZE_UNDEFINED)
    // UBSan's vptr check tells readable memory by writing it to a pipe; with
    // no descriptor left the pipe fails and it takes the server's valid
    // objects for bad ones. A free descriptor for it would be one for the
    // server's accept as well, which is what this test must not leave.
    GTEST_SKIP() << "UBSan's vptr check needs descriptors of its own";
#endif
    HttpLimits limits;
    // None of the four slow connections runs out of time during the 10 s read below, so a close
    // seen at the end means that one was displaced.
    limits.requestTime = 60s;
    HttpServer server({0x7F000001, 0}, HostNames{}, limits, hello, ignoreTiming);
    std::vector<std::unique_ptr<Connection>> slow;
    for (int i = 0; i < 4; ++i) {
        slow.push_back(std::make_unique<Connection>(server.port()));
        ASSERT_TRUE(slow.back()->send("GET / HTTP/1.1\r\n"));
    }
    // Its answer comes after the four are taken in: the server takes
    // connections in the order they came.
    Connection answered(server.port());
    // This request does not ask for a close. The connection stays open after its answer and goes
    // on holding its descriptors.
    ASSERT_TRUE(
        answered.send("GET /n HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n\r\n"));
    ASSERT_TRUE(answered.sendsWithin(5s));
    // Made before the limit is lowered, because no new socket can be opened after that.
    Connection scraper;
    // The lowest free descriptor becomes the limit: none is left.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup() returns the lowest free number. If that is 17, then 0 to 16 are all in use, and a
    // limit of 17 forbids 17 and everything above it. A descriptor that the server closes falls
    // below the limit, so accept can use its number again.
    const int lowestFree = dup(0);
    close(lowestFree);
    rlimit none = saved;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);

    // Kept in a variable and checked only once the limit is restored. A failing ASSERT here would
    // leave the test at once, with the whole process still short of descriptors for the tests that
    // follow.
    const bool connected = scraper.connect(server.port());
    scraper.send("GET /n HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                 "\r\nConnection: close\r\n\r\n");
    const std::string answer = scraper.readUntilClosed(10s);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_TRUE(connected);
    EXPECT_EQ(statusLine(answer), "HTTP/1.1 200 OK");
    bool closed = false;
    slow.front()->readUntilClosed(5s, &closed);
    EXPECT_TRUE(closed) << "the longest waiting gave way";
}

TEST(HttpServerBind, AddressInUseIsReportedWithTheAddress) {
    HttpServer first({0x7F000001, 0}, HostNames{}, HttpLimits(), hello, ignoreTiming);
    try {
        // Binding happens in the constructor, so a port that is taken shows as an exception from
        // it and no half-working server is left behind.
        HttpServer second({0x7F000001, first.port()}, HostNames{}, HttpLimits(), hello, ignoreTiming);
        FAIL() << "a second server bound the same port";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("127.0.0.1:" + std::to_string(first.port())),
                  std::string::npos)
            << error.what();
    }
}

}  // namespace
}  // namespace standin
