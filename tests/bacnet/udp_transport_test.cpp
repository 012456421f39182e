// The client over real UDP sockets on the loopback interface.
#include "standin/bacnet/udp_transport.h"

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "standin/bacnet/bacnet_ip_client.h"
#include "tests/bacnet/answers.h"
#include "tests/bacnet/datagram_responder.h"

namespace standin {
namespace {

using namespace std::chrono_literals;

const Ipv4Endpoint AnyLoopbackPort{0x7F000001, 0};
constexpr auto Patience = 30s;

enum class AnswerFrom { OwnPort, AnotherPort };

// Equipment on its own socket that answers every ReadProperty with the
// binary input's instance as an Enumerated, from its own port or from
// another one.
class LoopbackEquipment {
public:
    explicit LoopbackEquipment(AnswerFrom answerFrom = AnswerFrom::OwnPort)
        : otherPort_(answerFrom == AnswerFrom::AnotherPort ? std::make_unique<UdpTransport>(AnyLoopbackPort, 1)
                                                           : nullptr),
          responder_(socket_, [this](const Ipv4Endpoint& from, bacnet::ConstBytes datagram) {
              ++requests_;
              const auto request = bacnet::test::readSentRequest(
                  bacnet::test::Bytes(datagram.data, datagram.data + datagram.size));
              if (!request) return;
              const auto answer = bacnet::test::ackDatagram(request->invokeId, request->request,
                                                            bacnet::Enumerated{request->request.object.instance});
              (otherPort_ ? *otherPort_ : socket_).send(from, bacnet::test::view(answer));
          }) {}

    Ipv4Endpoint endpoint() const { return socket_.localEndpoint(); }
    int requests() const { return requests_; }

private:
    // Declared before responder_, so that they outlive its thread.
    std::atomic<int> requests_{0};
    UdpTransport socket_{AnyLoopbackPort, 1};
    std::unique_ptr<UdpTransport> otherPort_;
    bacnet::test::DatagramResponder responder_;
};

class UdpClientTest : public ::testing::Test {
protected:
    std::shared_ptr<UdpTransport> socket = std::make_shared<UdpTransport>(AnyLoopbackPort);
    BacnetIpClient client{socket};
};

TEST_F(UdpClientTest, ReadsFromEquipmentOverLoopback) {
    LoopbackEquipment equipment;
    auto session = client.openSession(toString(equipment.endpoint()), Patience);
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->sendReadProperty(OBJECT_BINARY_INPUT, 3000253, PROP_PRESENT_VALUE, BACNET_ARRAY_ALL));
    EXPECT_EQ(session->receive(), 3000253u);
}

TEST_F(UdpClientTest, TwoEquipmentsShareTheHostsOneSocket) {
    LoopbackEquipment first;
    LoopbackEquipment second;
    auto toFirst = client.openSession(first.endpoint(), Patience);
    auto toSecond = client.openSession(second.endpoint(), Patience);
    for (std::uint32_t instance = 3000253; instance <= 3000271; ++instance) {
        ASSERT_TRUE(toFirst->sendReadProperty(OBJECT_BINARY_INPUT, instance, PROP_PRESENT_VALUE, BACNET_ARRAY_ALL));
        ASSERT_TRUE(toSecond->sendReadProperty(OBJECT_BINARY_INPUT, instance + 1, PROP_PRESENT_VALUE, BACNET_ARRAY_ALL));
        EXPECT_EQ(toSecond->receive(), instance + 1);
        EXPECT_EQ(toFirst->receive(), instance);
    }
}

TEST_F(UdpClientTest, AnswerFromAnotherPortOfTheEquipmentIsIgnored) {
    LoopbackEquipment equipment(AnswerFrom::AnotherPort);
    auto session = client.openSession(equipment.endpoint(), 200ms);
    ASSERT_TRUE(session->sendReadProperty(OBJECT_BINARY_INPUT, 3000253, PROP_PRESENT_VALUE, BACNET_ARRAY_ALL));
    EXPECT_EQ(session->receive(), std::nullopt);
    EXPECT_EQ(equipment.requests(), 1);
}

TEST_F(UdpClientTest, KeepsReceivingAfterSendingToAClosedPort) {
    Ipv4Endpoint closed;
    {
        UdpTransport gone{AnyLoopbackPort};
        closed = gone.localEndpoint();
    }
    auto nobody = client.openSession(closed, 100ms);
    ASSERT_TRUE(nobody->sendReadProperty(OBJECT_BINARY_INPUT, 3000253, PROP_PRESENT_VALUE, BACNET_ARRAY_ALL));
    EXPECT_EQ(nobody->receive(), std::nullopt);

    LoopbackEquipment equipment;
    auto session = client.openSession(equipment.endpoint(), Patience);
    ASSERT_TRUE(session->sendReadProperty(OBJECT_BINARY_INPUT, 3000253, PROP_PRESENT_VALUE, BACNET_ARRAY_ALL));
    EXPECT_EQ(session->receive(), 3000253u);
}

TEST(UdpTransport, BindFailureNamesTheAddress) {
    UdpTransport taken{AnyLoopbackPort};
    try {
        UdpTransport again{taken.localEndpoint()};
        FAIL() << "bound a port already in use";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(toString(taken.localEndpoint())), std::string::npos) << error.what();
    }
}

constexpr auto AlreadyIn = std::chrono::steady_clock::time_point::min();

TEST(UdpTransport, TakesWhatIsInWithoutWaitingAndEndsAWaitWhenInterrupted) {
    UdpTransport socket{AnyLoopbackPort, 1};
    UdpTransport peer{AnyLoopbackPort, 1};
    std::array<std::uint8_t, 16> buffer{};
    const bacnet::MutableBytes into{buffer.data(), buffer.size()};

    const std::array<std::uint8_t, 3> datagram{1, 2, 3};
    ASSERT_TRUE(peer.send(socket.localEndpoint(), bacnet::ConstBytes{datagram.data(), datagram.size()}));
    // Loopback queues the datagram before send() returns.
    const auto received = socket.receive(0, into, AlreadyIn);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->from, peer.localEndpoint());
    EXPECT_EQ(received->size, datagram.size());
    EXPECT_EQ(buffer[2], 3);
    EXPECT_EQ(socket.receive(0, into, AlreadyIn), std::nullopt);

    std::thread interrupter([&] {
        std::this_thread::sleep_for(50ms);
        socket.interrupt(0);
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(socket.receive(0, into, started + Patience), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, Patience);
    interrupter.join();
}

TEST(UdpTransport, EachAnswerComesInOnTheLaneOfItsInvokeId) {
    UdpTransport host{AnyLoopbackPort, 4};
    if (host.laneCount() == 1) GTEST_SKIP() << "this kernel refuses to steer the port's datagrams";
    ASSERT_EQ(host.laneCount(), 4u);
    UdpTransport equipment{AnyLoopbackPort, 1};
    // The NPDUs an answer may come with; "ID" stands for the invoke ID.
    const struct {
        const char* name;
        const char* npduAndApdu;
    } answers[] = {
        {"no specifier", "01 00 30 ID 0c"},
        {"from a router: source specifier", "01 08 00 05 06 0a 00 00 01 ba c0 30 ID 0c"},
        {"destination, source and hop count", "01 28 00 07 01 2a 00 05 02 0b 0c ff 30 ID 0c"},
        {"broadcast destination and hop count", "01 20 ff ff 00 ff 20 ID"},
    };
    std::array<std::uint8_t, 64> buffer{};
    for (const auto& answer : answers) {
        for (const int invokeId : {0, 1, 2, 3, 6, 255}) {
            SCOPED_TRACE(std::string(answer.name) + ", invoke ID " + std::to_string(invokeId));
            std::string text = answer.npduAndApdu;
            text.replace(text.find("ID"), 2, bacnet::test::toHex({static_cast<std::uint8_t>(invokeId)}));
            bacnet::test::Bytes datagram = bacnet::test::hex("81 0a 00 00 " + text);
            datagram[3] = static_cast<std::uint8_t>(datagram.size());
            ASSERT_TRUE(equipment.send(host.localEndpoint(), bacnet::test::view(datagram)));
            const std::size_t lane = host.laneOf(static_cast<std::uint8_t>(invokeId));
            const auto received = host.receive(lane, bacnet::MutableBytes{buffer.data(), buffer.size()}, AlreadyIn);
            ASSERT_TRUE(received);
            EXPECT_EQ(received->size, datagram.size());
        }
    }
}

TEST(UdpTransport, ClientWithARequestInFlightStopsPromptly) {
    LoopbackEquipment silentPeer;
    auto socket = std::make_shared<UdpTransport>(AnyLoopbackPort);
    auto client = std::make_unique<BacnetIpClient>(socket);
    auto session = client->openSession(Ipv4Endpoint{0x7F000001, 9}, Patience);
    ASSERT_TRUE(session->sendReadProperty(OBJECT_BINARY_INPUT, 3000253, PROP_PRESENT_VALUE, BACNET_ARRAY_ALL));
    const auto started = std::chrono::steady_clock::now();
    client.reset();
    session.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, Patience);
}

}  // namespace
}  // namespace standin
