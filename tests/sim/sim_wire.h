// Datagrams a client sends the simulator and what its answers say, built
// and read with the project's codec, for the simulator's tests.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "standin/bacnet/codec/abort.h"
#include "standin/bacnet/codec/apdu.h"
#include "standin/bacnet/codec/error.h"
#include "standin/bacnet/codec/i_am.h"
#include "standin/bacnet/codec/npdu.h"
#include "standin/bacnet/codec/read_property.h"
#include "standin/bacnet/codec/read_property_multiple.h"
#include "standin/bacnet/codec/reject.h"
#include "standin/bacnet/codec/who_is.h"
#include "standin/bacnet/codec/write_property.h"

namespace sim::test {

using Bytes = std::vector<std::uint8_t>;

// Original-Unicast-NPDU around `apdu`, with `npdu` as network header.
Bytes datagramAround(const Bytes& apdu, const bacnet::Npdu& npdu = {});

Bytes readPropertyApdu(std::uint8_t invokeId, const bacnet::ReadPropertyRequest& request);
Bytes readPropertyDatagram(std::uint8_t invokeId, const bacnet::ReadPropertyRequest& request);
Bytes readPropertyMultipleDatagram(std::uint8_t invokeId, const bacnet::ReadPropertyMultipleRequest& request,
                                   bacnet::MaxApdu maxApduAccepted = bacnet::MaxApdu::Octets1476);
Bytes writePropertyDatagram(std::uint8_t invokeId, const bacnet::WritePropertyRequest& request);
Bytes whoIsDatagram(const bacnet::WhoIsRequest& request);
// As a client sends it to a broadcast address: BVLC Original-Broadcast-NPDU.
Bytes broadcastWhoIsDatagram(const bacnet::WhoIsRequest& request);

// A ReadProperty Complex-ACK.
struct AckAnswer {
    std::uint8_t invokeId;
    bacnet::ReadPropertyListAck ack;
};

struct MultipleAckAnswer {
    std::uint8_t invokeId;
    bacnet::ReadPropertyMultipleAck ack;
};

struct SimpleAckAnswer {
    std::uint8_t invokeId;
    std::uint8_t service;
};

struct ErrorAnswer {
    std::uint8_t invokeId;
    std::uint8_t service;
    bacnet::BacnetError error;
};

// A Complex-ACK whose service data does not decode.
struct BrokenAck {
    std::uint8_t invokeId;
};

// Anything else the codec cannot read back, or an empty answer, is NoAnswer.
struct NoAnswer {};

using Answer = std::variant<NoAnswer, AckAnswer, BrokenAck, ErrorAnswer, bacnet::RejectPdu, bacnet::AbortPdu,
                            bacnet::IAmRequest, MultipleAckAnswer, SimpleAckAnswer>;

Answer decodeAnswer(const Bytes& datagram);
// The network header of an answer; nullopt when it does not decode.
std::optional<bacnet::Npdu> answerNpdu(const Bytes& datagram);

}  // namespace sim::test
