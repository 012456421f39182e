/*
 * Runs each point through the codec twice, once as a request and once as its ReadProperty ACK.
 * Both lists grow together, so entries at the same index share an object and an invoke ID. Binary
 * inputs come first, then analog inputs.
 */
#include "bench/wire/pass_datagrams.h"

#include <array>
#include <stdexcept>

#include "acquisition/point_table.h"
#include "standin/bacnet/codec/datagram.h"
#include "standin/bacnet/codec/read_property.h"

namespace bench {

namespace {

Datagram wrap(const std::uint8_t* apdu, std::size_t apduLength, bool expectingReply) {
    bacnet::Npdu npdu;
    npdu.expectingReply = expectingReply;
    std::array<std::uint8_t, 128> datagram{};
    const std::size_t length = bacnet::encodeDatagram(bacnet::MutableBytes{datagram.data(), datagram.size()},
                                                      bacnet::BvlcFunction::OriginalUnicastNpdu, npdu,
                                                      bacnet::ConstBytes{apdu, apduLength});
    // An empty APDU is refused separately, since the headers alone could still give a nonzero
    // length.
    if (apduLength == 0 || length == 0) {
        throw std::logic_error("a pass datagram does not encode");
    }
    return Datagram(datagram.begin(), datagram.begin() + static_cast<std::ptrdiff_t>(length));
}

void addPoint(PassDatagrams& pass, BACnetObjectType type, std::uint32_t instance,
              bacnet::ApplicationValue value) {
    // Taken before the push, so the ID equals the request's index: after 19 binary inputs, the
    // first analog input gets 19. Beyond 256 points the cast would wrap and IDs repeat.
    const auto invokeId = static_cast<std::uint8_t>(pass.requests.size());
    const bacnet::ReadPropertyRequest request{bacnet::ObjectId{type, instance}, vatu::kPolledProperty,
                                              std::nullopt};
    std::array<std::uint8_t, 96> apdu{};
    const bacnet::MutableBytes out{apdu.data(), apdu.size()};
    pass.requests.push_back(
        wrap(apdu.data(), bacnet::encodeReadPropertyRequestApdu(out, invokeId, request), true));
    const bacnet::ReadPropertyAck ack{request.object, request.property, std::nullopt, value};
    // The ACK can overwrite the request's buffer because wrap has already copied those bytes into
    // a vector.
    pass.answers.push_back(wrap(apdu.data(), bacnet::encodeReadPropertyAckApdu(out, invokeId, ack), false));
}

}  // namespace

PassDatagrams passDatagrams() {
    PassDatagrams pass;
    for (const std::uint32_t instance : vatu::kBinaryInputInstances) {
        addPoint(pass, OBJECT_BINARY_INPUT, instance, bacnet::Enumerated{1});
    }
    for (const std::uint32_t instance : vatu::kAnalogInputInstances) {
        addPoint(pass, OBJECT_ANALOG_INPUT, instance, bacnet::Real{21.5f});
    }
    return pass;
}

}  // namespace bench
