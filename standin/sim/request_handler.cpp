/*
 * Answers one datagram at a time: it decodes it, dispatches on the kind of APDU and the service,
 * and wraps the resulting APDU in network headers. The answering methods share apdu_ as their
 * buffer and return the length they wrote, with 0 meaning silence, whether for an ignored request
 * or a dropped answer. That buffer is overwritten by the next answer, so handle() encodes it into
 * the caller's buffer before returning.
 */
#include "standin/sim/request_handler.h"

#include "standin/bacnet/codec/datagram.h"
#include "standin/bacnet/codec/i_am.h"
#include "standin/bacnet/codec/reject.h"
#include "standin/bacnet/codec/who_is.h"

namespace sim {

namespace {

// DNET X'FFFF': every network, so also this device's.
constexpr std::uint16_t kGlobalBroadcastNetwork = 0xFFFF;

// A request with no destination network is local. One addressed to network 5, say, is left alone,
// as this device does not route.
bool isForThisNetwork(const bacnet::Npdu& npdu) {
    return !npdu.destination || npdu.destination->network == kGlobalBroadcastNetwork;
}

// How a server tells a client why its request could not be read.
bacnet::RejectReason rejectReasonFor(bacnet::DecodeError error) {
    // Both tag errors share one reason, and decode errors without a counterpart here become Other.
    switch (error) {
        case bacnet::DecodeError::Truncated:
            return bacnet::RejectReason::MissingRequiredParameter;
        case bacnet::DecodeError::InvalidTag:
        case bacnet::DecodeError::UnexpectedTag:
            return bacnet::RejectReason::InvalidTag;
        case bacnet::DecodeError::OutOfRange:
            return bacnet::RejectReason::ParameterOutOfRange;
        default:
            return bacnet::RejectReason::Other;
    }
}

// Gives a service enumerator as the raw octet the headers carry; being constexpr, it can serve as
// a case label.
template <typename Service>
constexpr std::uint8_t choice(Service service) {
    return static_cast<std::uint8_t>(service);
}

}  // namespace

HandledDatagram RequestHandler::handle(bacnet::ConstBytes datagram, bacnet::MutableBytes answer,
                                       SimClock::duration elapsed) {
    HandledDatagram handled;
    const auto received = bacnet::decodeDatagram(datagram);
    if (!received || !isForThisNetwork(received.value().npdu)) {
        return handled;
    }
    const bacnet::Apdu& apdu = received.value().apdu;

    // Stays 0 for APDUs that are neither kind of request, such as acknowledgements, so they get no
    // answer.
    std::size_t apduLength = 0;
    if (const auto* confirmed = std::get_if<bacnet::ConfirmedRequestHeader>(&apdu.header)) {
        apduLength = answerConfirmed(*confirmed, apdu.serviceData, elapsed, handled);
    } else if (const auto* unconfirmed = std::get_if<bacnet::UnconfirmedRequestHeader>(&apdu.header)) {
        apduLength = answerUnconfirmed(*unconfirmed, apdu.serviceData);
    }
    if (apduLength == 0) {
        return handled;
    }

    // An answer to a request that came through a router goes back to the
    // station that sent it.
    bacnet::Npdu npdu;
    // Without a source in the request this stays empty, and the answer is a plain local one.
    npdu.destination = received.value().npdu.source;
    // Unicast even when the request was a broadcast Who-Is, so the I-Am goes to the asker alone.
    handled.answerLength = bacnet::encodeDatagram(answer, bacnet::BvlcFunction::OriginalUnicastNpdu, npdu,
                                                  bacnet::ConstBytes{apdu_.data(), apduLength});
    return handled;
}

// Malformed parameters and unknown services get a Reject instead of silence, because a confirmed
// request leaves its client waiting.
std::size_t RequestHandler::answerConfirmed(const bacnet::ConfirmedRequestHeader& header,
                                            bacnet::ConstBytes serviceData, SimClock::duration elapsed,
                                            HandledDatagram& handled) {
    switch (header.service) {
        case choice(bacnet::ConfirmedService::ReadProperty): {
            const auto request = bacnet::decodeReadPropertyRequest(serviceData);
            if (!request) {
                return reject(header.invokeId, rejectReasonFor(request.error()));
            }
            // Recorded before the answer is worked out, so the log also shows reads that a fault
            // leaves unanswered. A request that failed to decode is not recorded.
            handled.read = ReceivedRead{request.value(), header.invokeId};
            return answerReadProperty(header, request.value(), elapsed, handled);
        }
        case choice(bacnet::ConfirmedService::ReadPropertyMultiple): {
            const auto request = bacnet::decodeReadPropertyMultipleRequest(serviceData);
            if (!request) {
                return reject(header.invokeId, rejectReasonFor(request.error()));
            }
            // Undecodable requests have already left through reject(), which draws for itself. A
            // second draw for the same request would distort the rate: at 0.5, two draws would
            // silence 75% instead of half.
            if (faults_.dropsAtRandom()) {
                return 0;
            }
            return answerReadPropertyMultiple(header, request.value(), elapsed);
        }
        case choice(bacnet::ConfirmedService::WriteProperty): {
            const auto request = bacnet::decodeWritePropertyRequest(serviceData);
            if (!request) {
                return reject(header.invokeId, rejectReasonFor(request.error()));
            }
            if (faults_.dropsAtRandom()) {
                return 0;
            }
            return answerWriteProperty(header, request.value(), elapsed);
        }
        default:
            return reject(header.invokeId, bacnet::RejectReason::UnrecognizedService);
    }
}

// Rejects are subject to random drops too, so a malformed request can also go unanswered.
std::size_t RequestHandler::reject(std::uint8_t invokeId, bacnet::RejectReason reason) {
    if (faults_.dropsAtRandom()) {
        return 0;
    }
    return bacnet::encodeRejectApdu(bacnet::MutableBytes{apdu_.data(), apdu_.size()}, {invokeId, reason});
}

std::size_t RequestHandler::answerUnconfirmed(const bacnet::UnconfirmedRequestHeader& header,
                                              bacnet::ConstBytes serviceData) {
    if (header.service != choice(bacnet::UnconfirmedService::WhoIs)) {
        return 0;
    }
    const auto whoIs = bacnet::decodeWhoIs(serviceData);
    // Tested before the random draw, so a Who-Is for other devices does not spend one. No Reject
    // is sent for a malformed one, as unconfirmed requests have no invoke ID to refer to.
    if (!whoIs || !bacnet::isAskedBy(whoIs.value(), model_.deviceInstance())) {
        return 0;
    }
    if (faults_.dropsAtRandom()) {
        return 0;
    }
    bacnet::IAmRequest iAm;
    iAm.device = bacnet::ObjectId{OBJECT_DEVICE, model_.deviceInstance()};
    iAm.maxApduLengthAccepted = kSimMaxApduLengthAccepted;
    iAm.segmentation = bacnet::Segmentation::NoSegmentation;
    iAm.vendorId = kSimVendorIdentifier;
    return bacnet::encodeIAmApdu(bacnet::MutableBytes{apdu_.data(), apdu_.size()}, iAm);
}

}  // namespace sim
