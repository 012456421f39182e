/*
 * Builds request datagrams from the inside out and turns answers back into values a test can
 * compare. A request is encoded as an APDU, then wrapped with a network header and a BVLC header,
 * each step writing to an oversized buffer that is cut to the length the encoder returns. In the
 * other direction a datagram is decoded once, and the kind of its APDU header decides which body
 * decoder runs and which alternative of Answer comes back. Nothing here keeps state between calls.
 */
#include "tests/sim/sim_wire.h"

#include "standin/bacnet/codec/datagram.h"

namespace sim::test {

namespace {

// Has to hold the largest datagram built here; the biggest APDU size a request announces by
// default is 1476 octets, which leaves 24 for the headers around it.
constexpr std::size_t kRoomyBuffer = 1500;

template <typename Encode>
Bytes encoded(Encode encode) {
    // The buffer needs its full size before the call, since the encoder sees only a pointer and a
    // length; the resize then drops the unused tail.
    Bytes bytes(kRoomyBuffer);
    bytes.resize(encode(bacnet::MutableBytes{bytes.data(), bytes.size()}));
    return bytes;
}

// The view owns nothing, so the vector has to outlive it.
bacnet::ConstBytes view(const Bytes& bytes) {
    return bacnet::ConstBytes{bytes.data(), bytes.size()};
}

}  // namespace

Bytes datagramAround(const Bytes& apdu, const bacnet::Npdu& npdu) {
    return encoded([&](bacnet::MutableBytes out) {
        return bacnet::encodeDatagram(out, bacnet::BvlcFunction::OriginalUnicastNpdu, npdu, view(apdu));
    });
}

Bytes readPropertyApdu(std::uint8_t invokeId, const bacnet::ReadPropertyRequest& request) {
    return encoded([&](bacnet::MutableBytes out) {
        return bacnet::encodeReadPropertyRequestApdu(out, invokeId, request);
    });
}

Bytes readPropertyDatagram(std::uint8_t invokeId, const bacnet::ReadPropertyRequest& request) {
    bacnet::Npdu npdu;
    // A confirmed request is answered by the peer, and the network header has to say so; the other
    // confirmed requests below set the same flag.
    npdu.expectingReply = true;
    return datagramAround(readPropertyApdu(invokeId, request), npdu);
}

Bytes readPropertyMultipleDatagram(std::uint8_t invokeId, const bacnet::ReadPropertyMultipleRequest& request,
                                   bacnet::MaxApdu maxApduAccepted) {
    bacnet::Npdu npdu;
    npdu.expectingReply = true;
    return datagramAround(encoded([&](bacnet::MutableBytes out) {
                              return bacnet::encodeReadPropertyMultipleRequestApdu(out, invokeId, request,
                                                                                   maxApduAccepted);
                          }),
                          npdu);
}

Bytes writePropertyDatagram(std::uint8_t invokeId, const bacnet::WritePropertyRequest& request) {
    bacnet::Npdu npdu;
    npdu.expectingReply = true;
    return datagramAround(encoded([&](bacnet::MutableBytes out) {
                              return bacnet::encodeWritePropertyRequestApdu(out, invokeId, request);
                          }),
                          npdu);
}

// Who-Is is unconfirmed, so the default network header is kept and no invoke id is needed.
Bytes whoIsDatagram(const bacnet::WhoIsRequest& request) {
    return datagramAround(
        encoded([&](bacnet::MutableBytes out) { return bacnet::encodeWhoIsApdu(out, request); }));
}

Bytes broadcastWhoIsDatagram(const bacnet::WhoIsRequest& request) {
    const Bytes apdu =
        encoded([&](bacnet::MutableBytes out) { return bacnet::encodeWhoIsApdu(out, request); });
    // Encoded directly because datagramAround always writes the unicast BVLC function.
    return encoded([&](bacnet::MutableBytes out) {
        return bacnet::encodeDatagram(out, bacnet::BvlcFunction::OriginalBroadcastNpdu, {}, view(apdu));
    });
}

Answer decodeAnswer(const Bytes& datagram) {
    const auto decoded = bacnet::decodeDatagram(view(datagram));
    if (!decoded) {
        return NoAnswer{};
    }
    // Refers into `decoded`, which therefore has to stay alive until the body is read.
    const bacnet::Apdu& apdu = decoded.value().apdu;
    if (const auto* ack = std::get_if<bacnet::ComplexAckHeader>(&apdu.header)) {
        // Both read services answer with the same header type, so the service number picks the
        // body decoder. A Complex-ACK for another service is read as a ReadProperty one.
        if (ack->service == static_cast<std::uint8_t>(bacnet::ConfirmedService::ReadPropertyMultiple)) {
            const auto body = bacnet::decodeReadPropertyMultipleAck(apdu.serviceData);
            if (body) {
                return MultipleAckAnswer{ack->invokeId, body.value()};
            }
            return BrokenAck{ack->invokeId};
        }
        const auto body = bacnet::decodeReadPropertyListAck(apdu.serviceData);
        if (!body) {
            return BrokenAck{ack->invokeId};
        }
        return AckAnswer{ack->invokeId, body.value()};
    } else if (const auto* simple = std::get_if<bacnet::SimpleAckHeader>(&apdu.header)) {
        return SimpleAckAnswer{simple->invokeId, simple->service};
    } else if (const auto* error = std::get_if<bacnet::ErrorHeader>(&apdu.header)) {
        // An error body that does not decode falls through to NoAnswer, unlike a Complex-ACK,
        // which becomes BrokenAck.
        const auto body = bacnet::decodeError(apdu.serviceData);
        if (body) {
            return ErrorAnswer{error->invokeId, error->service, body.value()};
        }
    } else if (const auto* reject = std::get_if<bacnet::RejectPdu>(&apdu.header)) {
        return *reject;
    } else if (const auto* abort = std::get_if<bacnet::AbortPdu>(&apdu.header)) {
        return *abort;
    } else if (const auto* unconfirmed = std::get_if<bacnet::UnconfirmedRequestHeader>(&apdu.header)) {
        const auto iAm = bacnet::decodeIAm(apdu.serviceData);
        // Both must hold: the service number says I-Am and the body decodes as one.
        if (unconfirmed->service == static_cast<std::uint8_t>(bacnet::UnconfirmedService::IAm) && iAm) {
            return iAm.value();
        }
    }
    return NoAnswer{};
}

std::optional<bacnet::Npdu> answerNpdu(const Bytes& datagram) {
    const auto decoded = bacnet::decodeDatagram(view(datagram));
    if (!decoded) {
        return std::nullopt;
    }
    return decoded.value().npdu;
}

}  // namespace sim::test
