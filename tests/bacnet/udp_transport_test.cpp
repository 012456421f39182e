// The client over real UDP sockets on the loopback interface.
#include "standin/bacnet/udp_transport.h"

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
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "standin/bacnet/bacnet_ip_client.h"
#include "tests/bacnet/answers.h"

namespace standin {
namespace {

using namespace std::chrono_literals;

const Ipv4Endpoint kAnyLoopbackPort{0x7F000001, 0};
constexpr auto kPatience = 30s;

enum class AnswerFrom { OwnPort, AnotherPort };

// Equipment on its own socket that answers every ReadProperty with the
// binary input's instance as an Enumerated, from its own port or from
// another one.
class LoopbackEquipment {
public:
    explicit LoopbackEquipment(AnswerFrom answerFrom = AnswerFrom::OwnPort)
        : otherPort_(answerFrom == AnswerFrom::AnotherPort
                         ? std::make_unique<UdpTransport>(kAnyLoopbackPort, 1)
                         : nullptr) {
        socket_.receive([this](const Ipv4Endpoint& from, bacnet::ConstBytes datagram) {
            ++requests_;
            const auto request = bacnet::test::readSentRequest(
                bacnet::test::Bytes(datagram.data, datagram.data + datagram.size));
            if (!request) return;
            const auto answer = bacnet::test::ackDatagram(
                request->invokeId, request->request, bacnet::Enumerated{request->request.object.instance});
            (otherPort_ ? *otherPort_ : socket_).send(from, bacnet::test::view(answer));
        });
    }

    Ipv4Endpoint endpoint() const { return socket_.localEndpoint(); }
    int requests() const { return requests_; }

private:
    std::atomic<int> requests_{0};
    std::unique_ptr<UdpTransport> otherPort_;
    // Last, so that its receiving thread stops before what it uses goes.
    UdpTransport socket_{kAnyLoopbackPort, 1};
};

// The host's port read by one socket and thread, and by four.
class UdpClientTest : public ::testing::TestWithParam<std::size_t> {
protected:
    std::shared_ptr<UdpTransport> socket = std::make_shared<UdpTransport>(kAnyLoopbackPort, GetParam());
    BacnetIpClient client{socket};
};

INSTANTIATE_TEST_SUITE_P(Receivers, UdpClientTest, ::testing::Values(1, 4),
                         [](const auto& info) { return std::to_string(info.param); });

TEST_P(UdpClientTest, ReadsFromEquipmentOverLoopback) {
    LoopbackEquipment equipment;
    auto session = client.openSession(toString(equipment.endpoint()), kPatience);
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(
        session->sendReadProperty(OBJECT_BINARY_INPUT, 3000253, PROP_PRESENT_VALUE, BACNET_ARRAY_ALL));
    EXPECT_EQ(session->receive(), 3000253u);
}

TEST_P(UdpClientTest, TwoEquipmentsShareTheHostsOneSocket) {
    LoopbackEquipment first;
    LoopbackEquipment second;
    auto toFirst = client.openSession(first.endpoint(), kPatience);
    auto toSecond = client.openSession(second.endpoint(), kPatience);
    for (std::uint32_t instance = 3000253; instance <= 3000271; ++instance) {
        ASSERT_TRUE(
            toFirst->sendReadProperty(OBJECT_BINARY_INPUT, instance, PROP_PRESENT_VALUE, BACNET_ARRAY_ALL));
        ASSERT_TRUE(toSecond->sendReadProperty(OBJECT_BINARY_INPUT, instance + 1, PROP_PRESENT_VALUE,
                                               BACNET_ARRAY_ALL));
        EXPECT_EQ(toSecond->receive(), instance + 1);
        EXPECT_EQ(toFirst->receive(), instance);
    }
}

TEST_P(UdpClientTest, AnswerFromAnotherPortOfTheEquipmentIsIgnored) {
    LoopbackEquipment equipment(AnswerFrom::AnotherPort);
    auto session = client.openSession(equipment.endpoint(), 200ms);
    ASSERT_TRUE(
        session->sendReadProperty(OBJECT_BINARY_INPUT, 3000253, PROP_PRESENT_VALUE, BACNET_ARRAY_ALL));
    EXPECT_EQ(session->receive(), std::nullopt);
    EXPECT_EQ(equipment.requests(), 1);
}

TEST_P(UdpClientTest, KeepsReceivingAfterSendingToAClosedPort) {
    Ipv4Endpoint closed;
    {
        UdpTransport gone{kAnyLoopbackPort};
        closed = gone.localEndpoint();
    }
    auto nobody = client.openSession(closed, 100ms);
    ASSERT_TRUE(nobody->sendReadProperty(OBJECT_BINARY_INPUT, 3000253, PROP_PRESENT_VALUE, BACNET_ARRAY_ALL));
    EXPECT_EQ(nobody->receive(), std::nullopt);

    LoopbackEquipment equipment;
    auto session = client.openSession(equipment.endpoint(), kPatience);
    ASSERT_TRUE(
        session->sendReadProperty(OBJECT_BINARY_INPUT, 3000253, PROP_PRESENT_VALUE, BACNET_ARRAY_ALL));
    EXPECT_EQ(session->receive(), 3000253u);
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
    for (std::size_t k = 0; k < count; ++k)
        made.push_back(std::make_unique<UdpTransport>(kAnyLoopbackPort, 1));
    return made;
}

TEST(UdpTransport, EverySendersDatagramsReachTheHandlerInOrder) {
    constexpr std::uint32_t kPerSender = 300;
    UdpTransport host{kAnyLoopbackPort, 4};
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
        if (++count == from.size() * kPerSender) allIn.notify_all();
    });
    for (std::uint32_t number = 0; number < kPerSender; ++number) {
        for (const auto& sender : from) {
            ASSERT_TRUE(sender->send(
                host.localEndpoint(),
                bacnet::ConstBytes{reinterpret_cast<const std::uint8_t*>(&number), sizeof number}));
        }
    }
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(allIn.wait_for(lock, kPatience, [&] { return count == from.size() * kPerSender; })) << count;
    for (const auto& sender : from) {
        const auto& numbers = seen[sender->localEndpoint().port];
        ASSERT_EQ(numbers.size(), kPerSender);
        for (std::uint32_t number = 0; number < kPerSender; ++number) ASSERT_EQ(numbers[number], number);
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

// Junk that would fill each socket's receive buffer several times over,
// sent between two requests from enough senders that the kernel spreads it
// over all of the port's sockets: it is read and dropped as it comes, so
// the answer to the next request still finds room.
TEST(UdpTransport, JunkThatWouldFillTheSocketsLeavesRoomForTheNextAnswer) {
    // The kernel doubles it, and a datagram takes some 1 KiB of it: about
    // a hundred datagrams wait in each socket at most.
    constexpr int kSmallBuffer = 64 * 1024;
    constexpr int kJunkPerSender = 200;
    auto host = std::make_shared<UdpTransport>(kAnyLoopbackPort, 4, kSmallBuffer);
    BacnetIpClient client{host};
    LoopbackEquipment equipment;
    auto session = client.openSession(equipment.endpoint(), kPatience);
    const auto from = senders(16);
    // An I-Am: well formed, and answers nothing.
    const bacnet::test::Bytes junk =
        bacnet::test::hex("81 0a 00 14 01 00 10 00 c4 02 00 00 01 22 05 c4 91 00 21 0f");
    for (std::uint32_t instance = 3000253; instance < 3000258; ++instance) {
        SCOPED_TRACE(instance);
        ASSERT_TRUE(
            session->sendReadProperty(OBJECT_BINARY_INPUT, instance, PROP_PRESENT_VALUE, BACNET_ARRAY_ALL));
        ASSERT_EQ(session->receive(), instance);
        for (int k = 0; k < kJunkPerSender; ++k) {
            for (const auto& sender : from)
                ASSERT_TRUE(sender->send(host->localEndpoint(), bacnet::test::view(junk)));
        }
        // The host reads the junk and drops it; on a loaded machine that
        // takes longer, and an answer sent while the queues are still full
        // would be dropped by the kernel, not by the host.
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (queuedBytes(host->localEndpoint().port) != 0) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the junk is never read";
            std::this_thread::sleep_for(10ms);
        }
    }
    ASSERT_TRUE(
        session->sendReadProperty(OBJECT_BINARY_INPUT, 3000271, PROP_PRESENT_VALUE, BACNET_ARRAY_ALL));
    EXPECT_EQ(session->receive(), 3000271u);
}

TEST(UdpTransport, ClientWithARequestInFlightStopsPromptly) {
    LoopbackEquipment silentPeer;
    auto socket = std::make_shared<UdpTransport>(kAnyLoopbackPort);
    auto client = std::make_unique<BacnetIpClient>(socket);
    auto session = client->openSession(Ipv4Endpoint{0x7F000001, 9}, kPatience);
    ASSERT_TRUE(
        session->sendReadProperty(OBJECT_BINARY_INPUT, 3000253, PROP_PRESENT_VALUE, BACNET_ARRAY_ALL));
    const auto started = std::chrono::steady_clock::now();
    client.reset();
    session.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, kPatience);
}

}  // namespace
}  // namespace standin
