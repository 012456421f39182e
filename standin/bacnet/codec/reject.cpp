#include "standin/bacnet/codec/reject.h"

#include "standin/bacnet/codec/pdu_type.h"

namespace bacnet {

namespace {
constexpr std::size_t kRejectPduLength = 3;
}

// BACnet-Reject-PDU ::= SEQUENCE {
//     pdu-type           [0] Unsigned (0..15), -- 6 for this PDU type
//     reserved           [1] Unsigned (0..15), -- must be set to zero
//     original-invokeID  [2] Unsigned (0..255),
//     reject-reason      [3] BACnetRejectReason
// }
std::size_t encodeRejectApdu(MutableBytes out, const RejectPdu& reject) {
    ByteWriter writer(out);
    writer.put(pduTypeOctet(PduType::Reject));             // pdu-type [0], reserved [1]
    writer.put(reject.invokeId);                           // original-invokeID [2]
    writer.put(static_cast<std::uint8_t>(reject.reason));  // reject-reason [3]
    return writer.written();
}

Decoded<RejectPdu> decodeRejectApdu(ConstBytes apdu) {
    if (apdu.size < kRejectPduLength) {
        return fail(DecodeError::Truncated);
    }
    if (pduTypeOf(apdu[0]) != PduType::Reject) {
        return fail(DecodeError::UnexpectedTag);
    }
    const RejectPdu reject{apdu[1], static_cast<RejectReason>(apdu[2])};
    return Decoded<RejectPdu>(reject, kRejectPduLength);
}

}  // namespace bacnet
