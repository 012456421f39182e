#include "tests/runner/scripted_equipment.h"

#include <array>
#include <variant>

#include "standin/bacnet/apdu.h"
#include "standin/bacnet/datagram.h"
#include "standin/bacnet/error.h"
#include "standin/bacnet/pdu_type.h"

namespace testing_support {
namespace {

// Larger than any datagram these tests build.
constexpr std::size_t kCapacity = 256;

Datagram wrapped(const std::array<std::uint8_t, kCapacity>& apdu, std::size_t length,
                 bacnet::BvlcFunction function, const bacnet::Npdu& npdu) {
    Datagram datagram(kCapacity);
    const std::size_t written =
        bacnet::encodeDatagram(bacnet::MutableBytes{datagram.data(), datagram.size()}, function, npdu,
                               bacnet::ConstBytes{apdu.data(), length});
    datagram.resize(written);
    return datagram;
}

}  // namespace

Datagram iAmDatagram(std::uint32_t instance, std::optional<bacnet::RemoteStation> routedFrom) {
    bacnet::IAmRequest iAm;
    iAm.device.instance = instance;
    std::array<std::uint8_t, kCapacity> apdu{};
    const std::size_t length = bacnet::encodeIAmApdu(bacnet::MutableBytes{apdu.data(), apdu.size()}, iAm);
    bacnet::Npdu npdu;
    npdu.source = routedFrom;
    return wrapped(apdu, length, bacnet::BvlcFunction::OriginalBroadcastNpdu, npdu);
}

std::optional<SentReadProperty> sentReadProperty(const Datagram& datagram) {
    const auto decoded = bacnet::decodeDatagram(bacnet::ConstBytes{datagram.data(), datagram.size()});
    if (!decoded) return std::nullopt;
    const auto* header = std::get_if<bacnet::ConfirmedRequestHeader>(&decoded.value().apdu.header);
    if (header == nullptr) return std::nullopt;
    const auto request = bacnet::decodeReadPropertyRequest(decoded.value().apdu.serviceData);
    if (!request) return std::nullopt;
    return SentReadProperty{header->invokeId, request.value()};
}

Datagram textAnswer(const SentReadProperty& read, const std::string& text) {
    const bacnet::ReadPropertyAck ack{read.request.object, read.request.property, read.request.arrayIndex,
                                      bacnet::CharacterString{text}};
    std::array<std::uint8_t, kCapacity> apdu{};
    const std::size_t length =
        bacnet::encodeReadPropertyAckApdu(bacnet::MutableBytes{apdu.data(), apdu.size()}, read.invokeId, ack);
    return wrapped(apdu, length, bacnet::BvlcFunction::OriginalUnicastNpdu, bacnet::Npdu{});
}

Datagram errorAnswer(const SentReadProperty& read) {
    std::array<std::uint8_t, kCapacity> apdu{};
    const std::size_t length = bacnet::encodeErrorApdu(
        bacnet::MutableBytes{apdu.data(), apdu.size()}, read.invokeId,
        static_cast<std::uint8_t>(bacnet::ConfirmedService::ReadProperty),
        bacnet::BacnetError{bacnet::ErrorClass::Property, bacnet::ErrorCode::UnknownProperty});
    return wrapped(apdu, length, bacnet::BvlcFunction::OriginalUnicastNpdu, bacnet::Npdu{});
}

}  // namespace testing_support
