#include "standin/bacnet/client/reply_check.h"

#include <cstring>
#include <type_traits>
#include <variant>

#include "standin/bacnet/codec/abort.h"
#include "standin/bacnet/codec/error.h"
#include "standin/bacnet/codec/pdu_type.h"
#include "standin/bacnet/codec/property_identifier.h"
#include "standin/bacnet/codec/reject.h"

namespace standin {

namespace {

constexpr std::uint8_t kReadPropertyService =
    static_cast<std::uint8_t>(bacnet::ConfirmedService::ReadProperty);

// The host sends its requests as unicasts to the station itself, with no
// routing information, so the station's answer comes back the same way. A
// broadcast, an NPDU with a destination, or one from a station behind a
// router is no answer to such a request, even from the right address.
bool isLocalUnicast(const bacnet::Datagram& datagram) {
    return datagram.function == bacnet::BvlcFunction::OriginalUnicastNpdu && !datagram.npdu.destination &&
           !datagram.npdu.source;
}

std::optional<ReadOutcome> checkAck(const OutstandingRead& read, const bacnet::ComplexAckHeader& header,
                                    bacnet::ConstBytes serviceData) {
    if (header.service != kReadPropertyService) {
        return std::nullopt;
    }
    const auto ack = bacnet::decodeReadPropertyAck(serviceData);
    if (!ack) {
        // The request's own ACK, with a value the host cannot read: final,
        // as a copy of it would be no better.
        const auto reference = bacnet::decodeReadPropertyAckReference(serviceData);
        if (reference && reference.value() == read.request) {
            return ReadOutcome{UndecodableValue{}};
        }
        return std::nullopt;
    }
    if (!bacnet::answers(ack.value(), read.request)) {
        return std::nullopt;
    }
    const bacnet::ApplicationValue& value = ack.value().value;
    const bacnet::ApplicationTag tag = bacnet::applicationTagOf(value);
    if (expectedTag(read.request) != tag) {
        return ReadOutcome{WrongValueType{tag}};
    }
    return ReadOutcome{value};
}

std::optional<ReadOutcome> checkError(const bacnet::ErrorHeader& header, bacnet::ConstBytes serviceData) {
    if (header.service != kReadPropertyService) {
        return std::nullopt;
    }
    const auto error = bacnet::decodeError(serviceData);
    if (!error) {
        return std::nullopt;
    }
    return ReadOutcome{ErrorAnswered{error.value()}};
}

}  // namespace

std::optional<std::uint8_t> answeredInvokeId(const bacnet::Apdu& apdu) {
    if (const auto* ack = std::get_if<bacnet::ComplexAckHeader>(&apdu.header)) {
        return ack->invokeId;
    }
    if (const auto* error = std::get_if<bacnet::ErrorHeader>(&apdu.header)) {
        return error->invokeId;
    }
    if (const auto* reject = std::get_if<bacnet::RejectPdu>(&apdu.header)) {
        return reject->invokeId;
    }
    // An Abort without the server flag ends one of the peer's own requests.
    if (const auto* abort = std::get_if<bacnet::AbortPdu>(&apdu.header)) {
        if (abort->fromServer) {
            return abort->invokeId;
        }
    }
    return std::nullopt;
}

std::optional<ReadOutcome> checkReply(const OutstandingRead& read, const bacnet::Datagram& datagram) {
    const bacnet::Apdu& apdu = datagram.apdu;
    if (!isLocalUnicast(datagram) || answeredInvokeId(apdu) != read.invokeId) {
        return std::nullopt;
    }
    if (const auto* ack = std::get_if<bacnet::ComplexAckHeader>(&apdu.header)) {
        return checkAck(read, *ack, apdu.serviceData);
    }
    if (const auto* error = std::get_if<bacnet::ErrorHeader>(&apdu.header)) {
        return checkError(*error, apdu.serviceData);
    }
    // Reject and Abort name no service: the invoke ID is all they carry.
    if (const auto* reject = std::get_if<bacnet::RejectPdu>(&apdu.header)) {
        return ReadOutcome{Rejected{reject->reason}};
    }
    if (const auto* abort = std::get_if<bacnet::AbortPdu>(&apdu.header)) {
        return ReadOutcome{Aborted{abort->reason}};
    }
    return std::nullopt;
}

std::optional<bacnet::ApplicationTag> expectedTag(const bacnet::ReadPropertyRequest& request) {
    // Not a case below: the enumeration names only the properties a
    // device polls.
    if (request.property == bacnet::property::kUnits) {
        return request.object.type == OBJECT_ANALOG_INPUT ? std::optional(bacnet::ApplicationTag::Enumerated)
                                                          : std::nullopt;
    }
    switch (request.property) {
        case PROP_PRESENT_VALUE:
            if (request.object.type == OBJECT_BINARY_INPUT) {
                return bacnet::ApplicationTag::Enumerated;
            }
            if (request.object.type == OBJECT_ANALOG_INPUT) {
                return bacnet::ApplicationTag::Real;
            }
            return std::nullopt;
        case PROP_OBJECT_NAME:
        case PROP_VENDOR_NAME:
        case PROP_MODEL_NAME:
            return bacnet::ApplicationTag::CharacterString;
        default:
            return std::nullopt;
    }
}

std::optional<std::uint32_t> presentValueBits(const bacnet::ApplicationValue& value) {
    if (const auto* enumerated = std::get_if<bacnet::Enumerated>(&value)) {
        return enumerated->value;
    }
    if (const auto* real = std::get_if<bacnet::Real>(&value)) {
        std::uint32_t bits;
        std::memcpy(&bits, &real->value, sizeof bits);
        return bits;
    }
    return std::nullopt;
}

}  // namespace standin
