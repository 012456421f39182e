/*
 * Builds the datagrams of simulated equipment from the inside out: an APDU is encoded first and
 * then wrapped in a network layer header and a BVLC header. In the other direction it takes a
 * client's datagram apart layer by layer and gives nothing as soon as one layer does not fit.
 */
#include "tests/bacnet/answers.h"

#include "standin/bacnet/codec/abort.h"
#include "standin/bacnet/codec/datagram.h"
#include "standin/bacnet/codec/error.h"
#include "standin/bacnet/codec/reject.h"

namespace bacnet::test {

std::optional<SentRequest> readSentRequest(const Bytes& datagram) {
    const auto decoded = decodeDatagram(view(datagram));
    if (!decoded) {
        return std::nullopt;
    }
    // get_if gives null for any other PDU type, so the service may only be read after that check.
    const auto* header = std::get_if<ConfirmedRequestHeader>(&decoded.value().apdu.header);
    if (!header || header->service != static_cast<std::uint8_t>(ConfirmedService::ReadProperty)) {
        return std::nullopt;
    }
    const auto request = decodeReadPropertyRequest(decoded.value().apdu.serviceData);
    if (!request) {
        return std::nullopt;
    }
    return SentRequest{header->invokeId, request.value()};
}

Bytes answerDatagram(const Bytes& apdu) {
    return answerDatagram(apdu, BvlcFunction::OriginalUnicastNpdu, Npdu{});
}

Bytes answerDatagram(const Bytes& apdu, BvlcFunction function, const Npdu& npdu) {
    return encoded([&](MutableBytes out) { return encodeDatagram(out, function, npdu, view(apdu)); });
}

// Object, property and array index are echoed from `request`. A test that needs a mismatching ACK
// passes an altered request here.
Bytes ackApdu(std::uint8_t invokeId, const ReadPropertyRequest& request, const ApplicationValue& value) {
    const ReadPropertyAck ack{request.object, request.property, request.arrayIndex, value};
    return encoded([&](MutableBytes out) { return encodeReadPropertyAckApdu(out, invokeId, ack); });
}

Bytes ackDatagram(std::uint8_t invokeId, const ReadPropertyRequest& request, const ApplicationValue& value) {
    return answerDatagram(ackApdu(invokeId, request, value));
}

// The service is left to the caller, so that an Error can also name a service that was not asked
// for.
Bytes errorDatagram(std::uint8_t invokeId, std::uint8_t service) {
    const BacnetError error{ErrorClass::Object, ErrorCode::UnknownObject};
    return answerDatagram(
        encoded([&](MutableBytes out) { return encodeErrorApdu(out, invokeId, service, error); }));
}

Bytes rejectDatagram(std::uint8_t invokeId) {
    return answerDatagram(encoded([&](MutableBytes out) {
        return encodeRejectApdu(out, RejectPdu{invokeId, RejectReason::UnrecognizedService});
    }));
}

Bytes abortDatagram(std::uint8_t invokeId, bool fromServer) {
    return answerDatagram(encoded([&](MutableBytes out) {
        return encodeAbortApdu(out, AbortPdu{fromServer, invokeId, AbortReason::SegmentationNotSupported});
    }));
}

}  // namespace bacnet::test
