// The client over real UDP sockets on the loopback interface.
#include "standin/bacnet/client/udp_transport.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "standin/bacnet/client/bacnet_ip_client.h"
#include "standin/bacnet/client/udp_socket.h"
#include "tests/bacnet/answers.h"

namespace standin {
namespace {

using namespace std::chrono_literals;

const Ipv4Endpoint kAnyLoopbackPort{0x7F000001, 0};
constexpr auto kPatience = 30s;

enum class AnswerFrom { OwnPort, AnotherPort };

// Equipment on its own socket that answers every ReadProperty with the
// binary input's instance as an Enumerated, from its own port or from
// another one, to wherever the request came from.
class LoopbackEquipment {
public:
    explicit LoopbackEquipment(AnswerFrom answerFrom = AnswerFrom::OwnPort)
        : otherPort_(answerFrom == AnswerFrom::AnotherPort ? std::make_unique<UdpTransport>(kAnyLoopbackPort)
                                                           : nullptr) {
        socket_.receive([this](const Ipv4Endpoint& from, bacnet::ConstBytes datagram) {
            ++requests_;
            const auto request = bacnet::test::readSentRequest(
                bacnet::test::Bytes(datagram.data, datagram.data + datagram.size));
            if (!request) {
                return;
            }
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                sources_.insert(from.port);
            }
            const auto answer = bacnet::test::ackDatagram(
                request->invokeId, request->request, bacnet::Enumerated{request->request.object.instance});
            (otherPort_ ? *otherPort_ : socket_).send(from, bacnet::test::view(answer));
        });
    }

    Ipv4Endpoint endpoint() const { return socket_.localEndpoint(); }
    int requests() const { return requests_; }
    // The ports requests came from.
    std::set<std::uint16_t> sources() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return sources_;
    }

private:
    std::atomic<int> requests_{0};
    mutable std::mutex mutex_;
    std::set<std::uint16_t> sources_;
    std::unique_ptr<UdpTransport> otherPort_;
    // Last, so that its receiving thread stops before what it uses goes.
    UdpTransport socket_{kAnyLoopbackPort};
};

bool readBinaryInput(BacnetSession& session, std::uint32_t instance) {
    return session.sendReadProperty(OBJECT_BINARY_INPUT, instance, PROP_PRESENT_VALUE, BACNET_ARRAY_ALL);
}

class UdpClientTest : public ::testing::Test {
protected:
    std::unique_ptr<BacnetIpSession> openSession(const Ipv4Endpoint& peer, std::chrono::milliseconds timeout,
                                                 unsigned retries = 0) {
        auto session = client.openSession(peer, ApduTiming{timeout, retries});
        EXPECT_NE(session, nullptr);
        return session;
    }

    std::shared_ptr<UdpTransport> socket = std::make_shared<UdpTransport>(kAnyLoopbackPort);
    BacnetIpClient client{socket};
};

TEST_F(UdpClientTest, ReadsFromEquipmentOverLoopback) {
    LoopbackEquipment equipment;
    auto session = client.openSession(toString(equipment.endpoint()), kPatience, 0);
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(readBinaryInput(*session, 3000253));
    EXPECT_EQ(session->receive(), 3000253u);
}

TEST_F(UdpClientTest, TwoEquipmentsAnswerTheirOwnSessions) {
    LoopbackEquipment first;
    LoopbackEquipment second;
    auto toFirst = openSession(first.endpoint(), kPatience);
    auto toSecond = openSession(second.endpoint(), kPatience);
    for (std::uint32_t instance = 3000253; instance <= 3000271; ++instance) {
        ASSERT_TRUE(readBinaryInput(*toFirst, instance));
        ASSERT_TRUE(readBinaryInput(*toSecond, instance + 1));
        EXPECT_EQ(toSecond->receive(), instance + 1);
        EXPECT_EQ(toFirst->receive(), instance);
    }
    // Both first of their equipment: both send from the host's port.
    EXPECT_EQ(first.sources(), std::set<std::uint16_t>{socket->localEndpoint().port});
    EXPECT_EQ(second.sources(), std::set<std::uint16_t>{socket->localEndpoint().port});
}

// The kernel hands each connected socket its own peer's answers, whether it
// shares the host's port or has one of its own.
TEST_F(UdpClientTest, TwoDevicesOfOneEquipmentEachGetTheirOwnAnswers) {
    LoopbackEquipment equipment;
    auto first = openSession(equipment.endpoint(), kPatience);
    auto second = openSession(equipment.endpoint(), kPatience);
    EXPECT_EQ(first->localEndpoint(), socket->localEndpoint());
    EXPECT_NE(second->localEndpoint().port, socket->localEndpoint().port);
    for (std::uint32_t instance = 3000253; instance <= 3000271; ++instance) {
        ASSERT_TRUE(readBinaryInput(*first, instance));
        ASSERT_TRUE(readBinaryInput(*second, instance + 100));
        EXPECT_EQ(second->receive(), instance + 100);
        EXPECT_EQ(first->receive(), instance);
    }
    EXPECT_EQ(equipment.sources(),
              (std::set<std::uint16_t>{socket->localEndpoint().port, second->localEndpoint().port}));
}

TEST_F(UdpClientTest, AnswerFromAnotherPortOfTheEquipmentIsIgnored) {
    LoopbackEquipment equipment(AnswerFrom::AnotherPort);
    auto session = openSession(equipment.endpoint(), 200ms);
    ASSERT_TRUE(readBinaryInput(*session, 3000253));
    EXPECT_EQ(session->receive(), std::nullopt);
    EXPECT_EQ(session->lastFailure(), (FailedRead{OBJECT_BINARY_INPUT, 3000253, TimedOut{200ms, 1}}));
    EXPECT_EQ(equipment.requests(), 1);
}

// Loopback reports a closed port at once (ICMP port unreachable, which the
// kernel does not rate-limit there): the wait ends with it, long before the
// tries' time-outs, and the socket works on once the equipment is there.
TEST_F(UdpClientTest, AClosedPortEndsTheWaitAsARefusedSend) {
    Ipv4Endpoint closed;
    {
        UdpTransport gone{kAnyLoopbackPort};
        closed = gone.localEndpoint();
    }
    auto nobody = openSession(closed, 10s, 3);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(readBinaryInput(*nobody, 3000253));
    EXPECT_EQ(nobody->receive(), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(nobody->lastFailure(), (FailedRead{OBJECT_BINARY_INPUT, 3000253,
                                                 SendFailed{std::generic_category().message(ECONNREFUSED)}}));

    UdpTransport backAgain{closed};
    backAgain.receive([&backAgain](const Ipv4Endpoint& from, bacnet::ConstBytes datagram) {
        const auto request =
            bacnet::test::readSentRequest(bacnet::test::Bytes(datagram.data, datagram.data + datagram.size));
        if (request) {
            backAgain.send(from, bacnet::test::view(bacnet::test::ackDatagram(
                                     request->invokeId, request->request, bacnet::Enumerated{1})));
        }
    });
    ASSERT_TRUE(readBinaryInput(*nobody, 3000253));
    EXPECT_EQ(nobody->receive(), 1u);
}

TEST(UdpTransport, BindFailureNamesTheAddress) {
    UdpTransport taken{kAnyLoopbackPort};
    try {
        UdpTransport again{taken.localEndpoint()};
        FAIL() << "bound a port already in use";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(toString(taken.localEndpoint())), std::string::npos)
            << error.what();
    }
}

// Sockets that share their port (SO_REUSEPORT) on free loopback ports,
// as other hosts and tests of this user hold them; closed at the end.
class SharedPortSockets {
public:
    explicit SharedPortSockets(std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) {
            const int socket = boundUdpSocket(kAnyLoopbackPort, true, 0);
            if (socket < 0) {
                throw std::system_error(errno, std::generic_category(), "shared socket");
            }
            sockets_.push_back(socket);
            ports_.insert(localEndpointOf(socket).port);
        }
    }
    ~SharedPortSockets() {
        for (const int socket : sockets_) {
            close(socket);
        }
    }
    SharedPortSockets(const SharedPortSockets&) = delete;
    SharedPortSockets& operator=(const SharedPortSockets&) = delete;

    bool holds(std::uint16_t port) const { return ports_.count(port) != 0; }

private:
    std::vector<int> sockets_;
    std::set<std::uint16_t> ports_;
};

// A free port that a shared socket holds already would split the port's
// datagrams between the two. With 600 such ports among the 28,000 free
// ones, a pick that ignores them lands on one about every 40 binds.
TEST(UdpTransport, AFreePortIsNoPortThatAnotherSharedSocketHolds) {
    const SharedPortSockets others(600);
    std::vector<std::unique_ptr<UdpTransport>> transports;
    std::set<std::uint16_t> picked;
    for (int k = 0; k < 300; ++k) {
        transports.push_back(std::make_unique<UdpTransport>(kAnyLoopbackPort, 0));
        const std::uint16_t port = transports.back()->localEndpoint().port;
        ASSERT_FALSE(others.holds(port)) << "port " << port << " is another socket's too";
        ASSERT_TRUE(picked.insert(port).second) << "port " << port << " picked twice";
    }
}

TEST(UdpTransport, SendThatTheKernelRefusesSaysWhy) {
    UdpTransport socket{kAnyLoopbackPort};
    const std::uint8_t datagram[] = {0x81, 0x0a, 0x00, 0x04};
    // Port 0 is no destination: the kernel refuses it, and nothing goes out.
    const SendResult sent =
        socket.send(Ipv4Endpoint{0x7F000001, 0}, bacnet::ConstBytes{datagram, sizeof datagram});
    EXPECT_FALSE(sent);
    EXPECT_EQ(sent.failure, std::generic_category().message(EINVAL));
    EXPECT_TRUE(socket.send(socket.localEndpoint(), bacnet::ConstBytes{datagram, sizeof datagram}));
}

// Senders that each send numbered datagrams at a host's port.
std::vector<std::unique_ptr<UdpTransport>> senders(std::size_t count) {
    std::vector<std::unique_ptr<UdpTransport>> made;
    for (std::size_t k = 0; k < count; ++k) {
        made.push_back(std::make_unique<UdpTransport>(kAnyLoopbackPort));
    }
    return made;
}

TEST(UdpTransport, EverySendersDatagramsReachTheHandlerInOrder) {
    constexpr std::uint32_t kPerSender = 300;
    UdpTransport host{kAnyLoopbackPort};
    const auto from = senders(8);
    std::mutex mutex;
    std::condition_variable allIn;
    std::map<std::uint16_t, std::vector<std::uint32_t>> seen;
    std::size_t count = 0;
    host.receive([&](const Ipv4Endpoint& sender, bacnet::ConstBytes datagram) {
        std::uint32_t number = 0;
        ASSERT_EQ(datagram.size, sizeof number);
        std::memcpy(&number, datagram.data, sizeof number);
        const std::lock_guard<std::mutex> lock(mutex);
        seen[sender.port].push_back(number);
        ++count;
        allIn.notify_all();
    });
    // The senders wait for each batch to be taken before the next: a
    // receiving thread kept off the CPU on a busy machine must not see its
    // socket's buffer overflow, which is a flood's case, not this one's.
    constexpr std::uint32_t kNumbersPerBatch = 10;
    for (std::uint32_t number = 0; number < kPerSender; ++number) {
        for (const auto& sender : from) {
            ASSERT_TRUE(sender->send(
                host.localEndpoint(),
                bacnet::ConstBytes{reinterpret_cast<const std::uint8_t*>(&number), sizeof number}));
        }
        if ((number + 1) % kNumbersPerBatch == 0) {
            const std::size_t sent = from.size() * (number + 1);
            std::unique_lock<std::mutex> lock(mutex);
            ASSERT_TRUE(allIn.wait_for(lock, kPatience, [&] { return count == sent; }))
                << count << " of " << sent;
        }
    }
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(allIn.wait_for(lock, kPatience, [&] { return count == from.size() * kPerSender; })) << count;
    for (const auto& sender : from) {
        const auto& numbers = seen[sender->localEndpoint().port];
        ASSERT_EQ(numbers.size(), kPerSender);
        for (std::uint32_t number = 0; number < kPerSender; ++number) {
            ASSERT_EQ(numbers[number], number);
        }
    }
}

// The bytes waiting in the receive queues of the loopback UDP sockets bound
// to `port`, as /proc/net/udp lists them (its rx_queue, in hex).
std::size_t queuedBytes(std::uint16_t port) {
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line);
    std::size_t queued = 0;
    char localPort[8] = {};
    while (std::getline(table, line)) {
        unsigned long rxQueue = 0;
        // "  sl: local_address:port rem_address:port st tx_queue:rx_queue ..."
        if (std::sscanf(line.c_str(), " %*d: %*8[0-9A-Fa-f]:%4[0-9A-Fa-f] %*s %*s %*8[0-9A-Fa-f]:%lx",
                        localPort, &rxQueue) == 2 &&
            std::stoul(localPort, nullptr, 16) == port) {
            queued += rxQueue;
        }
    }
    return queued;
}

// Junk that would fill the host port's receive buffer many times over,
// and the port of a device of its own, from 16 senders while two devices
// of one equipment poll: the host's port is read and its junk dropped as
// it comes, the device's socket takes its equipment's datagrams only, so
// every answer still arrives (a lost one would wait out the patience).
TEST(UdpTransport, JunkAtTheHostsPortAndAtADevicesOwnPortCostsNoAnswer) {
    // The kernel doubles it, and a datagram takes some 1 KiB of it: about
    // a hundred datagrams wait in the host's socket at most.
    constexpr int kSmallBuffer = 64 * 1024;
    constexpr std::uint32_t kRequests = 300;
    auto host = std::make_shared<UdpTransport>(kAnyLoopbackPort, kSmallBuffer);
    BacnetIpClient client{host};
    LoopbackEquipment equipment;
    auto onHostPort = client.openSession(equipment.endpoint(), ApduTiming{kPatience, 0});
    auto onOwnPort = client.openSession(equipment.endpoint(), ApduTiming{kPatience, 0});
    const auto from = senders(16);
    // An I-Am: well formed, and answers nothing.
    const bacnet::test::Bytes junk =
        bacnet::test::hex("81 0a 00 14 01 00 10 00 c4 02 00 00 01 22 05 c4 91 00 21 0f");
    std::atomic<bool> polling{true};
    std::atomic<long> junkSent{0};
    std::thread flood([&] {
        const Ipv4Endpoint targets[] = {host->localEndpoint(), onOwnPort->localEndpoint()};
        while (polling) {
            for (const auto& sender : from) {
                for (const Ipv4Endpoint& target : targets) {
                    if (sender->send(target, bacnet::test::view(junk))) {
                        ++junkSent;
                    }
                }
            }
        }
    });
    // The polling goes on until far more junk than the buffer holds went
    // out meanwhile: on a loaded machine the flood's thread may have sent
    // little by the last of the requests.
    constexpr long kJunk = 1000;
    const auto pollingDeadline = std::chrono::steady_clock::now() + 60s;
    for (std::uint32_t k = 0; k < kRequests || junkSent <= kJunk; ++k) {
        ASSERT_LT(std::chrono::steady_clock::now(), pollingDeadline) << junkSent << " junk datagrams sent";
        ASSERT_TRUE(readBinaryInput(*onHostPort, 3000253 + k));
        ASSERT_TRUE(readBinaryInput(*onOwnPort, 4000253 + k));
        ASSERT_EQ(onHostPort->receive(), 3000253 + k);
        ASSERT_EQ(onOwnPort->receive(), 4000253 + k);
    }
    polling = false;
    flood.join();
    // And the host's port is read to the end, not left full.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (queuedBytes(host->localEndpoint().port) != 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the junk is never read";
        std::this_thread::sleep_for(10ms);
    }
}

TEST(UdpTransport, ClientWithARequestInFlightStopsPromptly) {
    auto socket = std::make_shared<UdpTransport>(kAnyLoopbackPort);
    auto client = std::make_unique<BacnetIpClient>(socket);
    auto session = client->openSession(Ipv4Endpoint{0x7F000001, 9}, ApduTiming{kPatience, 0});
    ASSERT_TRUE(readBinaryInput(*session, 3000253));
    const auto started = std::chrono::steady_clock::now();
    client.reset();
    session.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, kPatience);
}

}  // namespace
}  // namespace standin
