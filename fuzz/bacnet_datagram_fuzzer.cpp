// Every datagram the host's client or the simulator may receive, through
// the decoders each of them runs on it: nothing read past the datagram,
// nothing thrown, every decoded value encoding back to the same value, the
// simulator answering only with datagrams that decode, and the client
// taking a value only from a true answer to its request.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <variant>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "standin/bacnet/client/bacnet_ip_client.h"
#include "standin/bacnet/client/in_memory_transport.h"
#include "standin/bacnet/codec/abort.h"
#include "standin/bacnet/codec/apdu.h"
#include "standin/bacnet/codec/bvlc.h"
#include "standin/bacnet/codec/datagram.h"
#include "standin/bacnet/codec/error.h"
#include "standin/bacnet/codec/i_am.h"
#include "standin/bacnet/codec/read_property.h"
#include "standin/bacnet/codec/read_property_multiple.h"
#include "standin/bacnet/codec/reject.h"
#include "standin/bacnet/codec/who_is.h"
#include "standin/bacnet/codec/write_property.h"
#include "standin/sim/equipment_model.h"
#include "standin/sim/fault_policy.h"
#include "standin/sim/request_handler.h"

namespace {

using bacnet::ConstBytes;
using bacnet::MutableBytes;

bool operator==(const bacnet::ReadPropertyAck& a, const bacnet::ReadPropertyAck& b) {
    return a.object == b.object && a.property == b.property && a.arrayIndex == b.arrayIndex &&
           a.value == b.value;
}

bool operator==(const bacnet::ReadPropertyListAck& a, const bacnet::ReadPropertyListAck& b) {
    return a.reference == b.reference && a.value == b.value;
}

bool operator==(const bacnet::AbortPdu& a, const bacnet::AbortPdu& b) {
    return a.fromServer == b.fromServer && a.invokeId == b.invokeId && a.reason == b.reason;
}

bool operator==(const bacnet::RejectPdu& a, const bacnet::RejectPdu& b) {
    return a.invokeId == b.invokeId && a.reason == b.reason;
}

bool liesWithin(ConstBytes part, ConstBytes whole) {
    return part.size == 0 || (part.data >= whole.data && part.data + part.size <= whole.data + whole.size);
}

// A value a decoder accepted encodes again, and that encoding decodes to
// the same value with every octet used. Encoders write the shortest form,
// so the octets may differ from the ones received.
template <typename Value, typename Encode, typename Decode>
void requireRoundTrip(const Value& value, Encode encode, Decode decode, std::size_t inputSize,
                      const char* promise) {
    std::vector<std::uint8_t> out(2 * inputSize + 64);
    const std::size_t written = encode(MutableBytes{out.data(), out.size()}, value);
    fuzzing::require(written > 0, promise);
    const auto again = decode(ConstBytes{out.data(), written});
    fuzzing::require(again && again.length() == written && again.value() == value, promise);
}

// The service decoders straight on the bytes: a datagram's framing would
// keep most inputs from ever reaching them.
void decodeServiceData(ConstBytes in) {
    if (const auto request = bacnet::decodeReadPropertyRequest(in)) {
        fuzzing::require(request.length() <= in.size, "a ReadProperty request stays in its bytes");
        requireRoundTrip(request.value(), bacnet::encodeReadPropertyRequest,
                         bacnet::decodeReadPropertyRequest, in.size, "ReadProperty request round trip");
    }
    if (const auto ack = bacnet::decodeReadPropertyAck(in)) {
        fuzzing::require(ack.length() <= in.size, "a ReadProperty ACK stays in its bytes");
        requireRoundTrip(ack.value(), bacnet::encodeReadPropertyAck, bacnet::decodeReadPropertyAck, in.size,
                         "ReadProperty ACK round trip");
    }
    if (const auto ack = bacnet::decodeReadPropertyListAck(in)) {
        fuzzing::require(ack.length() <= in.size, "a ReadProperty ACK of any value stays in its bytes");
        requireRoundTrip(ack.value(), bacnet::encodeReadPropertyListAck, bacnet::decodeReadPropertyListAck,
                         in.size, "ReadProperty ACK of any value round trip");
    }
    if (const auto request = bacnet::decodeReadPropertyMultipleRequest(in)) {
        fuzzing::require(request.length() <= in.size, "a ReadPropertyMultiple request stays in its bytes");
        requireRoundTrip(request.value(), bacnet::encodeReadPropertyMultipleRequest,
                         bacnet::decodeReadPropertyMultipleRequest, in.size,
                         "ReadPropertyMultiple request round trip");
    }
    // An ACK without results has no octets to encode.
    if (const auto ack = bacnet::decodeReadPropertyMultipleAck(in); ack && !ack.value().results.empty()) {
        fuzzing::require(ack.length() <= in.size, "a ReadPropertyMultiple ACK stays in its bytes");
        requireRoundTrip(ack.value(), bacnet::encodeReadPropertyMultipleAck,
                         bacnet::decodeReadPropertyMultipleAck, in.size,
                         "ReadPropertyMultiple ACK round trip");
    }
    if (const auto request = bacnet::decodeWritePropertyRequest(in)) {
        fuzzing::require(request.length() <= in.size, "a WriteProperty request stays in its bytes");
        requireRoundTrip(request.value(), bacnet::encodeWritePropertyRequest,
                         bacnet::decodeWritePropertyRequest, in.size, "WriteProperty request round trip");
    }
    if (const auto error = bacnet::decodeError(in)) {
        fuzzing::require(error.length() <= in.size, "an Error stays in its bytes");
        requireRoundTrip(error.value(), bacnet::encodeError, bacnet::decodeError, in.size,
                         "Error round trip");
    }
    if (const auto iAm = bacnet::decodeIAm(in)) {
        fuzzing::require(iAm.length() <= in.size, "an I-Am stays in its bytes");
        requireRoundTrip(iAm.value(), bacnet::encodeIAm, bacnet::decodeIAm, in.size, "I-Am round trip");
    }
    if (const auto whoIs = bacnet::decodeWhoIs(in)) {
        fuzzing::require(whoIs.length() <= in.size, "a Who-Is stays in its bytes");
    }
    if (const auto abort = bacnet::decodeAbortApdu(in)) {
        requireRoundTrip(abort.value(), bacnet::encodeAbortApdu, bacnet::decodeAbortApdu, in.size,
                         "Abort round trip");
    }
    if (const auto reject = bacnet::decodeRejectApdu(in)) {
        requireRoundTrip(reject.value(), bacnet::encodeRejectApdu, bacnet::decodeRejectApdu, in.size,
                         "Reject round trip");
    }
}

// The client's and the simulator's first step with a received datagram.
void decodeWholeDatagram(ConstBytes datagram) {
    const auto decoded = bacnet::decodeDatagram(datagram);
    if (!decoded) {
        return;
    }
    fuzzing::require(decoded.length() <= datagram.size, "a datagram stays in its bytes");
    fuzzing::require(liesWithin(decoded.value().apdu.serviceData, datagram),
                     "service data points into the datagram");
}

// The simulator as it runs, with one point for each scripted fault so
// that every way of answering is reached. Its writes stay between inputs,
// so points it took out of service keep answering from their writes.
struct Simulator {
    sim::EquipmentModel model{389001, sim::PointValues{}};
    sim::FaultPolicy faults{sim::FaultSettings{{{3000255, sim::InstanceFault::Error},
                                                {3000256, sim::InstanceFault::Reject},
                                                {3000257, sim::InstanceFault::Abort},
                                                {3000258, sim::InstanceFault::TruncatedAck},
                                                {3000259, sim::InstanceFault::WrongInvokeId},
                                                {3000260, sim::InstanceFault::OtherPort},
                                                {3000261, sim::InstanceFault::Silence}},
                                               0.0,
                                               {bacnet::packObjectId({OBJECT_ANALOG_INPUT, 3000245}),
                                                bacnet::packObjectId({OBJECT_BINARY_INPUT, 3000262})}},
                            1};
    sim::RequestHandler handler{model, faults};
};

void answerAsTheSimulator(ConstBytes datagram) {
    static Simulator& simulator = *new Simulator;
    std::array<std::uint8_t, sim::kMaxDatagramOctets> answer{};
    const sim::HandledDatagram handled = simulator.handler.handle(
        datagram, MutableBytes{answer.data(), answer.size()}, std::chrono::seconds(90));
    fuzzing::require(handled.answerLength <= answer.size(), "an answer fits its datagram");
    if (handled.answerLength > 0) {
        fuzzing::require(
            static_cast<bool>(bacnet::decodeDatagram(ConstBytes{answer.data(), handled.answerLength})),
            "the simulator's answers decode");
    }
}

// A fresh client with its first request out, so the answer it waits for
// has invoke ID 0: the seeds carry that ID.
struct WaitingClient {
    static constexpr standin::Ipv4Endpoint kEquipment{0x7F000001, 47809};
    static constexpr std::uint8_t kFirstInvokeId = 0;

    std::shared_ptr<standin::InMemoryTransport> transport = std::make_shared<standin::InMemoryTransport>();
    standin::BacnetIpClient client{transport};
    std::unique_ptr<standin::BacnetIpSession> session =
        client.openSession(kEquipment, standin::ApduTiming{std::chrono::milliseconds(0), 0});
    const bacnet::ReadPropertyRequest request{
        {OBJECT_ANALOG_INPUT, 3000244}, PROP_PRESENT_VALUE, std::nullopt};

    WaitingClient() {
        fuzzing::require(session->sendReadProperty(request.object.type, request.object.instance,
                                                   request.property, BACNET_ARRAY_ALL),
                         "the client sends its request");
    }

    // What the session's wait gives after `datagram` came in from `from`.
    std::optional<std::uint32_t> answerFrom(const standin::Ipv4Endpoint& from,
                                            const std::vector<std::uint8_t>& datagram) {
        transport->deliver(from, datagram);
        transport->settle();
        return session->receive();
    }
};

// The value a true answer to the waiting request carries, worked out with
// the codec's own decoders; nothing for any other datagram.
std::optional<std::uint32_t> trueAnswer(const WaitingClient& waiting, ConstBytes datagram) {
    const auto decoded = bacnet::decodeDatagram(datagram);
    // The request went straight to the station: only its own unicast
    // answers it.
    if (!decoded || decoded.value().function != bacnet::BvlcFunction::OriginalUnicastNpdu ||
        decoded.value().npdu.destination || decoded.value().npdu.source) {
        return std::nullopt;
    }
    const auto* ack = std::get_if<bacnet::ComplexAckHeader>(&decoded.value().apdu.header);
    if (ack == nullptr || ack->invokeId != WaitingClient::kFirstInvokeId ||
        ack->service != static_cast<std::uint8_t>(bacnet::ConfirmedService::ReadProperty)) {
        return std::nullopt;
    }
    const auto body = bacnet::decodeReadPropertyAck(decoded.value().apdu.serviceData);
    if (!body || !bacnet::answers(body.value(), waiting.request)) {
        return std::nullopt;
    }
    // An analog input's present value is a REAL; anything else is refused.
    const auto* real = std::get_if<bacnet::Real>(&body.value().value);
    if (real == nullptr) {
        return std::nullopt;
    }
    std::uint32_t bits;
    std::memcpy(&bits, &real->value, sizeof bits);
    return bits;
}

void receiveAsTheClient(const std::vector<std::uint8_t>& datagram) {
    WaitingClient spoofed;
    const standin::Ipv4Endpoint otherPort{WaitingClient::kEquipment.address, 47810};
    fuzzing::require(!spoofed.answerFrom(otherPort, datagram).has_value(),
                     "the client takes nothing from another port");

    WaitingClient waiting;
    const std::optional<std::uint32_t> taken = waiting.answerFrom(WaitingClient::kEquipment, datagram);
    if (taken) {
        fuzzing::require(taken == trueAnswer(waiting, ConstBytes{datagram.data(), datagram.size()}),
                         "the client takes a value only from a true answer, and that answer's value");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly `size` bytes, so a read past the end is caught.
    const std::vector<std::uint8_t> bytes(data, data + size);
    const ConstBytes input{bytes.data(), bytes.size()};

    decodeServiceData(input);
    decodeWholeDatagram(input);
    answerAsTheSimulator(input);

    // The same bytes as the NPDU and APDU of a datagram whose BVLC header is
    // right, so the network and application layers see every input, not
    // only those that guessed their own length.
    std::vector<std::uint8_t> framed(bacnet::kBvlcHeaderLength + size);
    if (bacnet::encodeBvlcHeader(MutableBytes{framed.data(), framed.size()},
                                 bacnet::BvlcFunction::OriginalUnicastNpdu, size) != 0) {
        std::copy(bytes.begin(), bytes.end(), framed.begin() + bacnet::kBvlcHeaderLength);
        const ConstBytes datagram{framed.data(), framed.size()};
        decodeWholeDatagram(datagram);
        answerAsTheSimulator(datagram);
        // The client's own check of the BVLC header is the one
        // decodeWholeDatagram already met above.
        receiveAsTheClient(framed);
    }
    return 0;
}
