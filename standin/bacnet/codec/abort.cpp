#include "standin/bacnet/codec/abort.h"

#include "standin/bacnet/codec/pdu_type.h"

namespace bacnet {

namespace {
constexpr std::size_t kAbortPduLength = 3;
constexpr std::uint8_t kServerBit = 0x01;
}  // namespace

// BACnet-Abort-PDU ::= SEQUENCE {
//     pdu-type           [0] Unsigned (0..15), -- 7 for this PDU type
//     reserved           [1] Unsigned (0..7),  -- must be set to zero
//     server             [2] BOOLEAN,
//     original-invokeID  [3] Unsigned (0..255),
//     abort-reason       [4] BACnetAbortReason
// }
std::size_t encodeAbortApdu(MutableBytes out, const AbortPdu& abort) {
    ByteWriter writer(out);
    writer.put(static_cast<std::uint8_t>(pduTypeOctet(PduType::Abort) |
                                         (abort.fromServer ? kServerBit : 0)));  // pdu-type [0], server [2]
    writer.put(abort.invokeId);                                                  // original-invokeID [3]
    writer.put(static_cast<std::uint8_t>(abort.reason));                         // abort-reason [4]
    return writer.written();
}

Decoded<AbortPdu> decodeAbortApdu(ConstBytes apdu) {
    if (apdu.size < kAbortPduLength) {
        return fail(DecodeError::Truncated);
    }
    if (pduTypeOf(apdu[0]) != PduType::Abort) {
        return fail(DecodeError::UnexpectedTag);
    }
    const AbortPdu abort{(apdu[0] & kServerBit) != 0, apdu[1], static_cast<AbortReason>(apdu[2])};
    return Decoded<AbortPdu>(abort, kAbortPduLength);
}

}  // namespace bacnet
