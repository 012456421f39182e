#include "standin/sim/request_handler.h"

#include "standin/bacnet/abort.h"
#include "standin/bacnet/datagram.h"
#include "standin/bacnet/error.h"
#include "standin/bacnet/i_am.h"
#include "standin/bacnet/reject.h"
#include "standin/bacnet/who_is.h"

namespace sim {

namespace {

constexpr auto ReadPropertyService = static_cast<std::uint8_t>(bacnet::ConfirmedService::ReadProperty);

// DNET X'FFFF': every network, so also this device's.
constexpr std::uint16_t GlobalBroadcastNetwork = 0xFFFF;

bool isForThisNetwork(const bacnet::Npdu& npdu) {
    return !npdu.destination || npdu.destination->network == GlobalBroadcastNetwork;
}

// How a server tells a client why its request could not be read.
bacnet::RejectReason rejectReasonFor(bacnet::DecodeError error) {
    switch (error) {
    case bacnet::DecodeError::Truncated: return bacnet::RejectReason::MissingRequiredParameter;
    case bacnet::DecodeError::InvalidTag:
    case bacnet::DecodeError::UnexpectedTag: return bacnet::RejectReason::InvalidTag;
    case bacnet::DecodeError::OutOfRange: return bacnet::RejectReason::ParameterOutOfRange;
    default: return bacnet::RejectReason::Other;
    }
}

}  // namespace

HandledDatagram RequestHandler::handle(bacnet::ConstBytes datagram, bacnet::MutableBytes answer,
                                       SimClock::duration elapsed) {
    HandledDatagram handled;
    const auto received = bacnet::decodeDatagram(datagram);
    if (!received || !isForThisNetwork(received.value().npdu)) return handled;
    const bacnet::Apdu& apdu = received.value().apdu;

    std::size_t apduLength = 0;
    if (const auto* confirmed = std::get_if<bacnet::ConfirmedRequestHeader>(&apdu.header)) {
        apduLength = answerConfirmed(*confirmed, apdu.serviceData, elapsed, handled);
    } else if (const auto* unconfirmed = std::get_if<bacnet::UnconfirmedRequestHeader>(&apdu.header)) {
        apduLength = answerUnconfirmed(*unconfirmed, apdu.serviceData);
    }
    if (apduLength == 0) return handled;

    // An answer to a request that came through a router goes back to the
    // station that sent it.
    bacnet::Npdu npdu;
    npdu.destination = received.value().npdu.source;
    handled.answerLength = bacnet::encodeDatagram(answer, bacnet::BvlcFunction::OriginalUnicastNpdu, npdu,
                                                  bacnet::ConstBytes{apdu_.data(), apduLength});
    return handled;
}

std::size_t RequestHandler::answerConfirmed(const bacnet::ConfirmedRequestHeader& header,
                                            bacnet::ConstBytes serviceData, SimClock::duration elapsed,
                                            HandledDatagram& handled) {
    if (header.service != ReadPropertyService) {
        return reject(header.invokeId, bacnet::RejectReason::UnrecognizedService);
    }
    const auto request = bacnet::decodeReadPropertyRequest(serviceData);
    if (!request) return reject(header.invokeId, rejectReasonFor(request.error()));
    handled.read = ReceivedRead{request.value(), header.invokeId};
    return answerReadProperty(header.invokeId, request.value(), elapsed, handled);
}

std::size_t RequestHandler::answerReadProperty(std::uint8_t invokeId, const bacnet::ReadPropertyRequest& request,
                                               SimClock::duration elapsed, HandledDatagram& handled) {
    const bacnet::MutableBytes out{apdu_.data(), apdu_.size()};
    const auto fault = faults_.forObject(request.object);
    if (!fault) return acknowledge(invokeId, request, elapsed);
    switch (*fault) {
    case InstanceFault::Silence: return 0;
    case InstanceFault::Error: return bacnet::encodeErrorApdu(out, invokeId, ReadPropertyService, ScriptedError);
    case InstanceFault::Reject: return bacnet::encodeRejectApdu(out, {invokeId, bacnet::RejectReason::Other});
    case InstanceFault::Abort: return bacnet::encodeAbortApdu(out, {true, invokeId, bacnet::AbortReason::Other});
    case InstanceFault::TruncatedAck: {
        // An ACK ends with its value's last octet and the closing tag of
        // property-value [3]: without the last two the value is cut short.
        const std::size_t length = acknowledge(invokeId, request, elapsed);
        return length > 2 ? length - 2 : 0;
    }
    case InstanceFault::WrongInvokeId: return acknowledge(static_cast<std::uint8_t>(invokeId + 1), request, elapsed);
    case InstanceFault::OtherPort: {
        handled.port = AnswerPort::Other;
        return acknowledge(invokeId, request, elapsed);
    }
    }
    return 0;
}

std::size_t RequestHandler::acknowledge(std::uint8_t invokeId, const bacnet::ReadPropertyRequest& request,
                                        SimClock::duration elapsed) {
    const bacnet::MutableBytes out{apdu_.data(), apdu_.size()};
    const PropertyAnswer answer = model_.readProperty(request, elapsed);
    if (const auto* error = std::get_if<bacnet::BacnetError>(&answer)) {
        return bacnet::encodeErrorApdu(out, invokeId, ReadPropertyService, *error);
    }
    const bacnet::ReadPropertyAck ack{request.object, request.property, request.arrayIndex,
                                      std::get<bacnet::ApplicationValue>(answer)};
    return bacnet::encodeReadPropertyAckApdu(out, invokeId, ack);
}

std::size_t RequestHandler::reject(std::uint8_t invokeId, bacnet::RejectReason reason) {
    if (faults_.dropsAtRandom()) return 0;
    return bacnet::encodeRejectApdu(bacnet::MutableBytes{apdu_.data(), apdu_.size()}, {invokeId, reason});
}

std::size_t RequestHandler::answerUnconfirmed(const bacnet::UnconfirmedRequestHeader& header,
                                              bacnet::ConstBytes serviceData) {
    if (header.service != static_cast<std::uint8_t>(bacnet::UnconfirmedService::WhoIs)) return 0;
    const auto whoIs = bacnet::decodeWhoIs(serviceData);
    if (!whoIs || !bacnet::isAskedBy(whoIs.value(), model_.deviceInstance())) return 0;
    if (faults_.dropsAtRandom()) return 0;
    bacnet::IAmRequest iAm;
    iAm.device = bacnet::ObjectId{OBJECT_DEVICE, model_.deviceInstance()};
    iAm.maxApduLengthAccepted = SimMaxApduLengthAccepted;
    iAm.segmentation = bacnet::Segmentation::NoSegmentation;
    iAm.vendorId = SimVendorIdentifier;
    return bacnet::encodeIAmApdu(bacnet::MutableBytes{apdu_.data(), apdu_.size()}, iAm);
}

}  // namespace sim
