// BACnet-Abort-PDU: either side ended a confirmed transaction. The server
// flag tells who: set when the peer that answers requests aborted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "standin/bacnet/codec/bytes.h"
#include "standin/bacnet/codec/decoded.h"

namespace bacnet {

// BACnetAbortReason (clause 21).
enum class AbortReason : std::uint8_t {
    Other = 0,
    BufferOverflow = 1,
    InvalidApduInThisState = 2,
    PreemptedByHigherPriorityTask = 3,
    SegmentationNotSupported = 4,
    SecurityError = 5,
    InsufficientSecurity = 6,
    WindowSizeOutOfRange = 7,
    ApplicationExceededReplyTime = 8,
    OutOfResources = 9,
    TsmTimeout = 10,
    ApduTooLong = 11,
};

struct AbortPdu {
    bool fromServer = true;
    std::uint8_t invokeId = 0;
    AbortReason reason = AbortReason::Other;
};

std::size_t encodeAbortApdu(MutableBytes out, const AbortPdu& abort);

// Reads a whole Abort-PDU, PDU type octet included.
Decoded<AbortPdu> decodeAbortApdu(ConstBytes apdu);

}  // namespace bacnet
