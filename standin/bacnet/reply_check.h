// Whether a received APDU answers the ReadProperty request that waits for
// it, and with what. The sender's address and port are checked before, by
// finding the request under that peer; everything else is checked here.
#pragma once

#include <cstdint>
#include <optional>

#include "standin/bacnet/apdu.h"
#include "standin/bacnet/application_value.h"
#include "standin/bacnet/read_property.h"

namespace standin {

struct OutstandingRead {
    std::uint8_t invokeId = 0;
    bacnet::ReadPropertyRequest request;
};

// An answer that ends the wait. Without a present value when the server
// refused (Error, Reject, Abort) or sent a value that is not a number.
struct ReadOutcome {
    std::optional<std::uint32_t> presentValue;
};

// The invoke ID of an answer to one of our confirmed requests: a
// Complex-ACK, an Error, a Reject, or an Abort sent by the server.
std::optional<std::uint8_t> answeredInvokeId(const bacnet::Apdu& apdu);

// Nothing when `apdu` is not an answer to `read` (another invoke ID,
// service, object or property, an ACK that does not decode): the request
// keeps waiting.
std::optional<ReadOutcome> checkReply(const OutstandingRead& read, const bacnet::Apdu& apdu);

// A present value as its raw 32 bits: an Enumerated, Unsigned or Boolean
// as the integer, a REAL as its IEEE 754 bit pattern; nothing for others.
std::optional<std::uint32_t> presentValueBits(const bacnet::ApplicationValue& value);

}  // namespace standin
