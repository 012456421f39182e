// Datagrams a piece of equipment would send back, for the client tests,
// and the reading of what the client sent.
#pragma once

#include <cstdint>
#include <optional>

#include "standin/bacnet/codec/application_value.h"
#include "standin/bacnet/codec/bvlc.h"
#include "standin/bacnet/codec/npdu.h"
#include "standin/bacnet/codec/read_property.h"
#include "tests/bacnet/codec_test_support.h"

namespace bacnet::test {

struct SentRequest {
    std::uint8_t invokeId = 0;
    ReadPropertyRequest request;
};

// The ReadProperty request in a datagram the client sent.
std::optional<SentRequest> readSentRequest(const Bytes& datagram);

// A BACnet/IP datagram around `apdu`, as local equipment sends it.
Bytes answerDatagram(const Bytes& apdu);
// The same with another BVLC function or network layer header.
Bytes answerDatagram(const Bytes& apdu, BvlcFunction function, const Npdu& npdu);

Bytes ackApdu(std::uint8_t invokeId, const ReadPropertyRequest& request, const ApplicationValue& value);
Bytes ackDatagram(std::uint8_t invokeId, const ReadPropertyRequest& request, const ApplicationValue& value);
Bytes errorDatagram(std::uint8_t invokeId, std::uint8_t service);
Bytes rejectDatagram(std::uint8_t invokeId);
Bytes abortDatagram(std::uint8_t invokeId, bool fromServer);

}  // namespace bacnet::test
