// Equipment whose every true answer comes after three false ones that a
// careless client would take: the same answer from another port, an answer
// carrying the previous invoke ID, and an answer about another object. The
// device's record must hold only the true answers.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <variant>

#include "standin/bacnet/client/udp_transport.h"
#include "standin/bacnet/codec/datagram.h"
#include "standin/bacnet/codec/read_property.h"
#include "tests/faults/loopback_host.h"
#include "tests/faults/poll_passes.h"

namespace faults {
namespace {

using namespace std::chrono_literals;

// Neither false value can equal a true one: trueBinary gives 0 or 1, and trueAnalog stays between
// 20.5 and 29.5.
constexpr std::uint32_t kFalseBinary = 7;
constexpr float kFalseAnalog = -999.0f;

std::uint32_t trueBinary(std::uint32_t instance) {
    return instance % 2;
}
// Instance 13 gives 23.5. Each result is a whole number plus a half, exact in a float, so the test
// can compare bit patterns without a tolerance.
float trueAnalog(std::uint32_t instance) {
    return 20.5f + static_cast<float>(instance % 10);
}

// Copies the representation and does not convert: a cast would turn 20.5 into 20 and lose the
// fraction.
std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A false value keeps the type that suits the object, so a client cannot turn it down for its type
// and has to look at where the answer came from and what it refers to.
bacnet::ApplicationValue presentValue(const bacnet::ObjectId& object, bool truthful) {
    if (object.type == OBJECT_BINARY_INPUT) {
        return bacnet::Enumerated{truthful ? trueBinary(object.instance) : kFalseBinary};
    }
    return bacnet::Real{truthful ? trueAnalog(object.instance) : kFalseAnalog};
}

// Answers each readable request with four datagrams, sent from within the receive callback. The
// socket the device polls receives the requests and sends three of them; the other socket only
// lends its port to the first false one.
class SpoofingEquipment {
public:
    SpoofingEquipment() {
        // Registered in the constructor's body, when both sockets exist, since a request may
        // arrive at once. The callback holds this, so the object must stay where it was built.
        equipment_->receive([this](const standin::Ipv4Endpoint& from, bacnet::ConstBytes datagram) {
            answer(from, datagram);
        });
    }

    unsigned short port() const { return equipment_->localEndpoint().port; }

private:
    void answer(const standin::Ipv4Endpoint& client, bacnet::ConstBytes datagram) {
        const auto received = bacnet::decodeDatagram(datagram);
        if (!received) {
            return;
        }
        const auto* header = std::get_if<bacnet::ConfirmedRequestHeader>(&received.value().apdu.header);
        if (header == nullptr) {
            return;
        }
        const auto request = bacnet::decodeReadPropertyRequest(received.value().apdu.serviceData);
        if (!request) {
            return;
        }
        const bacnet::ObjectId object = request.value().object;
        bacnet::ObjectId otherObject = object;
        // Only the object named in the answer changes: a request for instance 5 is also answered
        // for instance 6, with the false value chosen for 5.
        otherObject.instance += 1;

        // The true answer goes last, so a client that accepts any of the false ones has already
        // settled on a wrong value when it arrives.
        send(*spoofer_, client, header->invokeId, object, presentValue(object, false));
        // The subtraction is done in int and the cast wraps it, so invoke ID 0 is preceded by 255.
        send(*equipment_, client, static_cast<std::uint8_t>(header->invokeId - 1), object,
             presentValue(object, false));
        send(*equipment_, client, header->invokeId, otherObject, presentValue(object, false));
        send(*equipment_, client, header->invokeId, object, presentValue(object, true));
    }

    // Encodes from the inside out: the APDU first, then the datagram around exactly its encoded
    // length. It returns void because ASSERT_GT needs that; a failure there leaves this call only,
    // and the caller goes on to its next answer.
    static void send(standin::UdpTransport& from, const standin::Ipv4Endpoint& to, std::uint8_t invokeId,
                     const bacnet::ObjectId& object, const bacnet::ApplicationValue& value) {
        std::array<std::uint8_t, 128> apdu{};
        std::array<std::uint8_t, 160> datagram{};
        const bacnet::ReadPropertyAck ack{object, PROP_PRESENT_VALUE, std::nullopt, value};
        const std::size_t apduLength =
            bacnet::encodeReadPropertyAckApdu(bacnet::MutableBytes{apdu.data(), apdu.size()}, invokeId, ack);
        const std::size_t length = bacnet::encodeDatagram(
            bacnet::MutableBytes{datagram.data(), datagram.size()}, bacnet::BvlcFunction::OriginalUnicastNpdu,
            bacnet::Npdu{}, bacnet::ConstBytes{apdu.data(), apduLength});
        ASSERT_GT(length, 0u);
        from.send(to, bacnet::ConstBytes{datagram.data(), length});
    }

    std::unique_ptr<standin::UdpTransport> spoofer_ =
        std::make_unique<standin::UdpTransport>(standin::Ipv4Endpoint{kLoopback, 0});
    // Last, so that its receiving thread stops before the socket it also
    // answers through goes.
    std::unique_ptr<standin::UdpTransport> equipment_ =
        std::make_unique<standin::UdpTransport>(standin::Ipv4Endpoint{kLoopback, 0});
};

TEST(SpoofedAnswers, OnlyTheTrueAnswerToTheRequestLandsInTheRecord) {
    constexpr std::uint32_t kId = 420;
    SpoofingEquipment equipment;
    LoopbackHost host;
    auto device = host.createDevice(kId, loopbackAddress(equipment.port()), 1000);
    ASSERT_TRUE(host.observer->waitFor("SendSP", 1, 10s));
    device.reset();

    const std::vector<PollPass> passes = pollPasses(host.observer->calls(), kId);
    ASSERT_FALSE(passes.empty());
    // Fatal, because the loop below dereferences each answer without checking it.
    ASSERT_TRUE(passes[0].complete());
    for (std::size_t i = 0; i < passes[0].requested.size(); ++i) {
        const testing_support::PointId& point = passes[0].requested[i];
        // Answers are compared as 32-bit values: binary instance 3 expects 1, analog instance 13
        // the bits of 23.5f.
        const std::uint32_t expected = point.type == OBJECT_BINARY_INPUT ? trueBinary(point.instance)
                                                                         : bitsOf(trueAnalog(point.instance));
        EXPECT_EQ(*passes[0].answers[i], expected) << "point " << point.instance;
    }
    // The loop above looks at the first pass only; this check is given all of them.
    expectRecordsFromCompletePasses(passes);
}

}  // namespace
}  // namespace faults
