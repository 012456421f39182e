#include "standin/bacnet/codec/apdu.h"

namespace bacnet {

namespace {

constexpr std::uint8_t kSegmentedMessageBit = 0x08;
constexpr std::uint8_t kMoreFollowsBit = 0x04;
constexpr std::uint8_t kSegmentedResponseAcceptedBit = 0x02;
constexpr std::uint8_t kNegativeAckBit = 0x02;
constexpr std::uint8_t kSegmentAckServerBit = 0x01;

template <typename Header>
Decoded<Apdu> withServiceData(ConstBytes apdu, const Header& header, std::size_t headerLength) {
    return Decoded<Apdu>(Apdu{ApduHeader{header}, apdu.from(headerLength)}, apdu.size);
}

template <typename Header>
Decoded<Apdu> wholePdu(ConstBytes apdu, const Decoded<Header>& pdu) {
    if (!pdu) {
        return pdu.failure();
    }
    return withServiceData(apdu, pdu.value(), pdu.length());
}

Decoded<Apdu> decodeConfirmedRequest(ConstBytes apdu) {
    if (apdu.size < 4) {
        return fail(DecodeError::Truncated);
    }
    if (apdu[0] & kSegmentedMessageBit) {
        return fail(DecodeError::Unsupported);
    }
    ConfirmedRequestHeader header;
    header.segmentedResponseAccepted = (apdu[0] & kSegmentedResponseAcceptedBit) != 0;
    header.maxSegmentsAccepted = static_cast<MaxSegments>((apdu[1] >> 4) & 0x07);
    header.maxApduAccepted = static_cast<MaxApdu>(apdu[1] & 0x0F);
    header.invokeId = apdu[2];
    header.service = apdu[3];
    return withServiceData(apdu, header, 4);
}

Decoded<Apdu> decodeComplexAck(ConstBytes apdu) {
    if (apdu.size < 3) {
        return fail(DecodeError::Truncated);
    }
    if (apdu[0] & kSegmentedMessageBit) {
        return fail(DecodeError::Unsupported);
    }
    return withServiceData(apdu, ComplexAckHeader{apdu[1], apdu[2]}, 3);
}

Decoded<Apdu> decodeSegmentAck(ConstBytes apdu) {
    if (apdu.size < 4) {
        return fail(DecodeError::Truncated);
    }
    SegmentAckHeader header;
    header.negative = (apdu[0] & kNegativeAckBit) != 0;
    header.fromServer = (apdu[0] & kSegmentAckServerBit) != 0;
    header.invokeId = apdu[1];
    header.sequenceNumber = apdu[2];
    header.windowSize = apdu[3];
    return withServiceData(apdu, header, 4);
}

// The PDU types whose header is PDU type, invoke ID and service choice.
template <typename Header>
Decoded<Apdu> decodeInvokeIdAndService(ConstBytes apdu) {
    if (apdu.size < 3) {
        return fail(DecodeError::Truncated);
    }
    return withServiceData(apdu, Header{apdu[1], apdu[2]}, 3);
}

}  // namespace

std::size_t octetsOf(MaxApdu maxApdu) {
    switch (maxApdu) {
        case MaxApdu::Octets50:
            return 50;
        case MaxApdu::Octets128:
            return 128;
        case MaxApdu::Octets206:
            return 206;
        case MaxApdu::Octets480:
            return 480;
        case MaxApdu::Octets1024:
            return 1024;
        case MaxApdu::Octets1476:
            return 1476;
    }
    return 50;
}

Decoded<Apdu> decodeApdu(ConstBytes apdu) {
    if (apdu.empty()) {
        return fail(DecodeError::Truncated);
    }
    switch (pduTypeOf(apdu[0])) {
        case PduType::ConfirmedRequest:
            return decodeConfirmedRequest(apdu);
        case PduType::UnconfirmedRequest:
            if (apdu.size < 2) {
                return fail(DecodeError::Truncated);
            }
            return withServiceData(apdu, UnconfirmedRequestHeader{apdu[1]}, 2);
        case PduType::SimpleAck:
            return decodeInvokeIdAndService<SimpleAckHeader>(apdu);
        case PduType::ComplexAck:
            return decodeComplexAck(apdu);
        case PduType::SegmentAck:
            return decodeSegmentAck(apdu);
        case PduType::Error:
            return decodeInvokeIdAndService<ErrorHeader>(apdu);
        case PduType::Reject:
            return wholePdu(apdu, decodeRejectApdu(apdu));
        case PduType::Abort:
            return wholePdu(apdu, decodeAbortApdu(apdu));
    }
    return fail(DecodeError::Unsupported);
}

// BACnet-Confirmed-Request-PDU ::= SEQUENCE {
//     pdu-type                    [0] Unsigned (0..15), -- 0 for this PDU type
//     segmented-message           [1] BOOLEAN,
//     more-follows                [2] BOOLEAN,
//     segmented-response-accepted [3] BOOLEAN,
//     reserved                    [4] Unsigned (0..3), -- must be set to zero
//     max-segments-accepted       [5] Unsigned (0..7),
//     max-APDU-length-accepted    [6] Unsigned (0..15),
//     invokeID                    [7] Unsigned (0..255),
//     sequence-number             [8] Unsigned (0..255) OPTIONAL, -- only if segmented msg
//     proposed-window-size        [9] Unsigned (1..127) OPTIONAL, -- only if segmented msg
//     service-choice              [10] BACnetConfirmedServiceChoice,
//     service-request             [11] BACnet-Confirmed-Service-Request OPTIONAL
// }
std::size_t encodeConfirmedRequestHeader(MutableBytes out, const ConfirmedRequestHeader& header) {
    ByteWriter writer(out);
    writer.put(
        static_cast<std::uint8_t>(pduTypeOctet(PduType::ConfirmedRequest) |
                                  (header.segmentedResponseAccepted ? kSegmentedResponseAcceptedBit : 0)));
    writer.put(
        static_cast<std::uint8_t>(((static_cast<std::uint8_t>(header.maxSegmentsAccepted) & 0x07) << 4) |
                                  (static_cast<std::uint8_t>(header.maxApduAccepted) & 0x0F)));
    writer.put(header.invokeId);  // invokeID [7]
    writer.put(header.service);   // service-choice [10]
    return writer.written();
}

// BACnet-Unconfirmed-Request-PDU ::= SEQUENCE {
//     pdu-type        [0] Unsigned (0..15), -- 1 for this PDU type
//     reserved        [1] Unsigned (0..15), -- must be set to zero
//     service-choice  [2] BACnetUnconfirmedServiceChoice,
//     service-request [3] BACnet-Unconfirmed-Service-Request
// }
std::size_t encodeUnconfirmedRequestHeader(MutableBytes out, UnconfirmedService service) {
    ByteWriter writer(out);
    writer.put(pduTypeOctet(PduType::UnconfirmedRequest));  // pdu-type [0]
    writer.put(static_cast<std::uint8_t>(service));         // service-choice [2]
    return writer.written();
}

// BACnet-ComplexACK-PDU ::= SEQUENCE {
//     pdu-type             [0] Unsigned (0..15), -- 3 for this PDU type
//     segmented-message    [1] BOOLEAN,
//     more-follows         [2] BOOLEAN,
//     reserved             [3] Unsigned (0..3), -- must be set to zero
//     original-invokeID    [4] Unsigned (0..255),
//     sequence-number      [5] Unsigned (0..255) OPTIONAL, -- only if segmented msg
//     proposed-window-size [6] Unsigned (1..127) OPTIONAL, -- only if segmented msg
//     service-ACK-choice   [7] BACnetConfirmedServiceChoice,
//     service-ACK          [8] BACnet-Confirmed-Service-ACK
// }
std::size_t encodeComplexAckHeader(MutableBytes out, const ComplexAckHeader& header) {
    ByteWriter writer(out);
    writer.put(pduTypeOctet(PduType::ComplexAck));  // pdu-type [0], not segmented
    writer.put(header.invokeId);                    // original-invokeID [4]
    writer.put(header.service);                     // service-ACK-choice [7]
    return writer.written();
}

// BACnet-SimpleACK-PDU ::= SEQUENCE {
//     pdu-type          [0] Unsigned (0..15), -- 2 for this PDU type
//     reserved          [1] Unsigned (0..15), -- must be set to zero
//     original-invokeID [2] Unsigned (0..255),
//     service-ACK-choice [3] BACnetConfirmedServiceChoice
// }
std::size_t encodeSimpleAckApdu(MutableBytes out, const SimpleAckHeader& header) {
    ByteWriter writer(out);
    writer.put(pduTypeOctet(PduType::SimpleAck));  // pdu-type [0]
    writer.put(header.invokeId);                   // original-invokeID [2]
    writer.put(header.service);                    // service-ACK-choice [3]
    return writer.written();
}

// BACnet-Error-PDU ::= SEQUENCE {
//     pdu-type          [0] Unsigned (0..15), -- 5 for this PDU type
//     reserved          [1] Unsigned (0..15), -- must be set to zero
//     original-invokeID [2] Unsigned (0..255),
//     error-choice      [3] BACnetConfirmedServiceChoice,
//     error             [4] BACnet-Error
// }
std::size_t encodeErrorHeader(MutableBytes out, const ErrorHeader& header) {
    ByteWriter writer(out);
    writer.put(pduTypeOctet(PduType::Error));  // pdu-type [0]
    writer.put(header.invokeId);               // original-invokeID [2]
    writer.put(header.service);                // error-choice [3]
    return writer.written();
}

}  // namespace bacnet
