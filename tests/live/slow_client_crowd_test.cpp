// The live view while one client holds 300 connections and sends next to
// nothing on them, opening a new one for each the server closes: a scraper
// on the same loopback address still gets its /metrics. And thousands of
// connections of one client at once, each answered. The share of
// scrapes answered is printed and is the assertion; every wait is
// generous, so only a refused or reset scrape counts against it.
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "standin/live/connection_room.h"
#include "standin/live/live_view.h"
#include "tests/live/fake_live_source.h"
#include "tests/live/loopback_client.h"

namespace standin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// `count` connections to `port`, half of them silent, half trickling a
// header one byte each half second; one the server closes is opened
// again at once, for as long as the crowd lives.
class SlowClientCrowd {
public:
    SlowClientCrowd(std::uint16_t port, std::size_t count) : port_(port), fds_(count, -1) {
        for (std::size_t i = 0; i < fds_.size(); ++i) {
            open(i);
        }
        thread_ = std::thread([this] { run(); });
    }
    ~SlowClientCrowd() {
        stop_ = true;
        thread_.join();
        for (const int fd : fds_) {
            close(fd);
        }
    }

    std::size_t size() const { return fds_.size(); }
    // Connections the server closed, each opened again.
    std::size_t reopened() const { return reopened_; }

private:
    void open(std::size_t i) {
        fds_[i] = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port_);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fds_[i], reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && i % 2 == 1) {
            send(fds_[i], kStart, sizeof kStart - 1, MSG_NOSIGNAL);
        }
    }

    void run() {
        std::vector<pollfd> ready(fds_.size());
        auto nextByte = Clock::now();
        while (!stop_) {
            for (std::size_t i = 0; i < fds_.size(); ++i) {
                ready[i] = {fds_[i], POLLIN, 0};
            }
            poll(ready.data(), ready.size(), 50);
            for (std::size_t i = 0; i < fds_.size(); ++i) {
                char buffer[512];
                if (ready[i].revents != 0 && recv(fds_[i], buffer, sizeof buffer, MSG_DONTWAIT) <= 0) {
                    close(fds_[i]);
                    open(i);
                    ++reopened_;
                }
            }
            if (Clock::now() >= nextByte) {
                for (std::size_t i = 1; i < fds_.size(); i += 2) {
                    send(fds_[i], "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                }
                nextByte += 500ms;
            }
        }
    }

    static constexpr char kStart[] = "GET /metrics HTTP/1.1\r\nX-Slow: ";

    const std::uint16_t port_;
    std::vector<int> fds_;  // touched by the crowd's thread only, once it runs
    std::atomic<std::size_t> reopened_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A whole 200 answer: its status, and as many body bytes as it announced.
bool isWholeAnswer(const std::string& answer) {
    const std::size_t headerEnd = answer.find("\r\n\r\n");
    const std::size_t length = answer.find("Content-Length: ");
    if (testing_support::statusLine(answer) != "HTTP/1.1 200 OK" || headerEnd == std::string::npos ||
        length == std::string::npos) {
        return false;
    }
    return answer.size() - headerEnd - 4 == std::stoul(answer.substr(length + 16));
}

std::uint16_t portOf(const LiveView& view) {
    const std::string url = view.url();  // http://127.0.0.1:PORT/
    return static_cast<std::uint16_t>(std::stoul(url.substr(url.rfind(':') + 1)));
}

struct Crowding {
    const char* name;
    HttpLimits limits;
};

void PrintTo(const Crowding& crowding, std::ostream* out) {
    *out << crowding.name;
}

HttpLimits withRequestTime(HttpLimits limits) {
    // Short, so that the crowd's connections are closed and come again
    // many times while the scrapes run.
    limits.requestTime = 1s;
    return limits;
}

HttpLimits pastItsShare() {
    HttpLimits limits;
    limits.connections = 200;
    limits.connectionsPerClient = 100;
    return withRequestTime(limits);
}

class SlowClientCrowdTest : public ::testing::TestWithParam<Crowding> {};

INSTANTIATE_TEST_SUITE_P(Table, SlowClientCrowdTest,
                         ::testing::Values(
                             // The crowd fits: the server has room for it and for the scraper.
                             Crowding{"room_for_all", withRequestTime(HttpLimits())},
                             // The crowd is three times its share: each new connection,
                             // the scraper's among them, displaces one of its idle ones.
                             Crowding{"crowd_past_its_share", pastItsShare()}),
                         [](const ::testing::TestParamInfo<Crowding>& info) {
                             return std::string(info.param.name);
                         });

TEST_P(SlowClientCrowdTest, MetricsAreAnsweredWhileThreeHundredSlowConnectionsComeAndGo) {
    constexpr std::size_t kScrapes = 200;
    constexpr double kShareRequired = 0.99;
    testing_support::FakeLiveSource source;
    DeviceStatus device;
    device.dataId = 300;
    device.state = "online";
    source.statuses = {device};
    LiveView view({0x7F000001, 0}, HostNames{}, source, "/nonexistent", GetParam().limits);
    const std::uint16_t port = portOf(view);

    SlowClientCrowd crowd(port, 300);
    std::size_t answered = 0;
    std::size_t tried = 0;
    // Until the scrapes are done and every one of the crowd has been
    // closed and come back at least once, on average; bounded, so that a
    // crowd the server never closes fails below rather than hangs.
    const auto giveUp = Clock::now() + 120s;
    while ((tried < kScrapes || crowd.reopened() < crowd.size()) && Clock::now() < giveUp) {
        answered += isWholeAnswer(testing_support::getOnce(port, "/metrics", 10s)) ? 1 : 0;
        ++tried;
        std::this_thread::sleep_for(20ms);
    }
    const double share = static_cast<double>(answered) / static_cast<double>(tried);
    std::printf(
        "%s: /metrics answered %zu of %zu (%.1f %%) beside %zu slow connections, "
        "which the server closed and the client opened again %zu times\n",
        GetParam().name, answered, tried, 100 * share, crowd.size(), crowd.reopened());
    EXPECT_GE(crowd.reopened(), crowd.size()) << "the slow connections were closed and came again";
    EXPECT_GE(share, kShareRequired);
}

// Every connection opened first, then a request sent on each, as a load
// tool does: none is answered before all are open.
TEST(ConnectionBurstTest, TwoThousandConnectionsOfOneClientAreAllAnswered) {
    constexpr std::size_t kConnections = 2000;
    testing_support::FakeLiveSource source;
    LiveView view({0x7F000001, 0}, HostNames{}, source, "/nonexistent");
    // Both ends of every connection are in this process.
    makeConnectionRoom(2 * kConnections, 0);
    rlimit descriptors{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &descriptors), 0);
    if (descriptors.rlim_cur < 2 * kConnections + 64) {
        GTEST_SKIP() << "the descriptor limit (" << descriptors.rlim_cur << ") is below both ends of "
                     << kConnections << " connections";
    }
    const std::uint16_t port = portOf(view);
    std::vector<std::unique_ptr<testing_support::Connection>> burst;
    for (std::size_t i = 0; i < kConnections; ++i) {
        burst.push_back(std::make_unique<testing_support::Connection>(port));
    }
    const std::string request =
        "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
    for (const auto& connection : burst) {
        connection->send(request);
    }
    std::size_t answered = 0;
    for (const auto& connection : burst) {
        answered += isWholeAnswer(connection->readUntilClosed(10s)) ? 1 : 0;
    }
    std::printf("%zu of %zu connections opened at once answered\n", answered, kConnections);
    EXPECT_EQ(answered, kConnections);
}

}  // namespace
}  // namespace standin
