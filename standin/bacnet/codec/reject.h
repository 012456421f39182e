// BACnet-Reject-PDU: the peer refused a confirmed request as malformed or
// not understood, before acting on it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "standin/bacnet/codec/bytes.h"
#include "standin/bacnet/codec/decoded.h"

namespace bacnet {

// BACnetRejectReason (clause 21).
enum class RejectReason : std::uint8_t {
    Other = 0,
    BufferOverflow = 1,
    InconsistentParameters = 2,
    InvalidParameterDataType = 3,
    InvalidTag = 4,
    MissingRequiredParameter = 5,
    ParameterOutOfRange = 6,
    TooManyArguments = 7,
    UndefinedEnumeration = 8,
    UnrecognizedService = 9,
};

struct RejectPdu {
    std::uint8_t invokeId = 0;
    RejectReason reason = RejectReason::Other;
};

std::size_t encodeRejectApdu(MutableBytes out, const RejectPdu& reject);

// Reads a whole Reject-PDU, PDU type octet included.
Decoded<RejectPdu> decodeRejectApdu(ConstBytes apdu);

}  // namespace bacnet
