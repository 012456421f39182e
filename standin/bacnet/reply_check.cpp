/*
 * Decides whether a decoded APDU ends an outstanding read. checkReply() matches the invoke ID
 * first, then has checkAck() or checkError() look into the service data. The results nest: an
 * empty outer optional means keep waiting, while a ReadOutcome without a value means that the wait
 * is over and brought no number. Nothing here keeps state between calls.
 */
#include "standin/bacnet/reply_check.h"

#include <cstring>
#include <type_traits>
#include <variant>

#include "standin/bacnet/error.h"
#include "standin/bacnet/pdu_type.h"

namespace standin {

namespace {

constexpr std::uint8_t ReadPropertyService = static_cast<std::uint8_t>(bacnet::ConfirmedService::ReadProperty);

std::optional<ReadOutcome> checkAck(const OutstandingRead& read, const bacnet::ComplexAckHeader& header,
                                    bacnet::ConstBytes serviceData) {
    if (header.service != ReadPropertyService) return std::nullopt;
    const auto ack = bacnet::decodeReadPropertyAck(serviceData);
    // An invoke ID and service can match by chance once IDs wrap around, so the ACK must also fit
    // the request itself.
    if (!ack || !bacnet::answers(ack.value(), read.request)) return std::nullopt;
    // A value that is not a number still ends the wait, with presentValue empty.
    return ReadOutcome{presentValueBits(ack.value().value)};
}

std::optional<ReadOutcome> checkError(const bacnet::ErrorHeader& header, bacnet::ConstBytes serviceData) {
    // The error must decode to count, but its content is not kept: the caller learns only that no
    // value came.
    if (header.service != ReadPropertyService || !bacnet::decodeError(serviceData)) return std::nullopt;
    return ReadOutcome{};
}

}  // namespace

std::optional<std::uint8_t> answeredInvokeId(const bacnet::Apdu& apdu) {
    if (const auto* ack = std::get_if<bacnet::ComplexAckHeader>(&apdu.header)) return ack->invokeId;
    if (const auto* error = std::get_if<bacnet::ErrorHeader>(&apdu.header)) return error->invokeId;
    if (const auto* reject = std::get_if<bacnet::RejectPdu>(&apdu.header)) return reject->invokeId;
    // An Abort without the server flag ends one of the peer's own requests.
    if (const auto* abort = std::get_if<bacnet::AbortPdu>(&apdu.header)) {
        if (abort->fromServer) return abort->invokeId;
    }
    return std::nullopt;
}

std::optional<ReadOutcome> checkReply(const OutstandingRead& read, const bacnet::Apdu& apdu) {
    // An empty optional equals no invoke ID, not even 0, so an APDU that answers nothing stops
    // here as well.
    if (answeredInvokeId(apdu) != read.invokeId) return std::nullopt;
    if (const auto* ack = std::get_if<bacnet::ComplexAckHeader>(&apdu.header)) {
        return checkAck(read, *ack, apdu.serviceData);
    }
    if (const auto* error = std::get_if<bacnet::ErrorHeader>(&apdu.header)) {
        return checkError(*error, apdu.serviceData);
    }
    // Reject and Abort name no service: the invoke ID is all they carry.
    return ReadOutcome{};
}

std::optional<std::uint32_t> presentValueBits(const bacnet::ApplicationValue& value) {
    return std::visit(
        [](const auto& item) -> std::optional<std::uint32_t> {
            using Item = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<Item, bacnet::Enumerated> || std::is_same_v<Item, bacnet::Unsigned>) {
                return item.value;
            } else if constexpr (std::is_same_v<Item, bacnet::Boolean>) {
                return item.value ? 1u : 0u;
            } else if constexpr (std::is_same_v<Item, bacnet::Real>) {
                std::uint32_t bits;
                // Copies the bits, as reading a float through an integer pointer would be
                // undefined behaviour. 1.0 gives 0x3F800000, not 1.
                std::memcpy(&bits, &item.value, sizeof bits);
                return bits;
            } else {
                return std::nullopt;
            }
        },
        value);
}

}  // namespace standin
