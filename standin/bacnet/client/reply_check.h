// Whether a received datagram answers the ReadProperty request that waits
// for it, and with what. The sender's address and port are checked before,
// by finding the request under that peer; everything else is checked here.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "standin/bacnet/client/read_failure.h"
#include "standin/bacnet/codec/apdu.h"
#include "standin/bacnet/codec/application_value.h"
#include "standin/bacnet/codec/datagram.h"
#include "standin/bacnet/codec/read_property.h"

namespace standin {

struct OutstandingRead {
    std::uint8_t invokeId = 0;
    bacnet::ReadPropertyRequest request;
};

// An answer that ends the wait: the value, of the datatype the request
// reads, or why the server gave none (an Error, a Reject, an Abort, a
// value of another datatype or one that does not decode).
using ReadOutcome = std::variant<bacnet::ApplicationValue, ReadFailure>;

// The invoke ID of an answer to one of our confirmed requests: a
// Complex-ACK, an Error, a Reject, or an Abort sent by the server.
std::optional<std::uint8_t> answeredInvokeId(const bacnet::Apdu& apdu);

// Nothing when `datagram` is not an answer to `read`: not a unicast from
// the station itself (the request went to it straight, with no routing
// information), another invoke ID, service, object or property, an ACK
// whose object and property do not decode. The request then keeps waiting.
std::optional<ReadOutcome> checkReply(const OutstandingRead& read, const bacnet::Datagram& datagram);

// The datatype of the property `request` reads, where the client knows it:
// Enumerated for a binary input's present-value, REAL for an analog
// input's, CharacterString for any object's object-name, vendor-name and
// model-name, Enumerated (BACnetEngineeringUnits) for an analog input's
// units. Nothing for any other property, of which no value is taken.
std::optional<bacnet::ApplicationTag> expectedTag(const bacnet::ReadPropertyRequest& request);

// A present value as its raw 32 bits: an Enumerated as the integer, a REAL
// as its IEEE 754 bit pattern; nothing for others.
std::optional<std::uint32_t> presentValueBits(const bacnet::ApplicationValue& value);

}  // namespace standin
