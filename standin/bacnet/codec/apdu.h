// The fixed header of each APDU type (clause 20.1) and the classification
// of a received APDU: which type, which transaction (invoke ID), which
// service, and where the service's own data begins. The service data is
// decoded by the service's own decoder (read_property.h, error.h, who_is.h,
// i_am.h), given exactly the bytes after the header.
//
// Segmented messages are refused as unsupported: this codec never asks
// for segmentation, and every message it handles fits one datagram.
#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>

#include "standin/bacnet/codec/abort.h"
#include "standin/bacnet/codec/bytes.h"
#include "standin/bacnet/codec/decoded.h"
#include "standin/bacnet/codec/pdu_type.h"
#include "standin/bacnet/codec/reject.h"

namespace bacnet {

// Encodings of max-APDU-length-accepted (clause 20.1.2.5).
enum class MaxApdu : std::uint8_t {
    Octets50 = 0,
    Octets128 = 1,
    Octets206 = 2,
    Octets480 = 3,
    Octets1024 = 4,
    Octets1476 = 5,  // the most a BACnet/IP datagram carries
};

// The octets `maxApdu` stands for; the reserved encodings 6 to 15 as the
// smallest, 50, which any peer can take.
std::size_t octetsOf(MaxApdu maxApdu);

// Encodings of max-segments-accepted (clause 20.1.2.4).
enum class MaxSegments : std::uint8_t {
    Unspecified = 0,
    Two = 1,
    Four = 2,
    Eight = 3,
    Sixteen = 4,
    ThirtyTwo = 5,
    SixtyFour = 6,
    MoreThanSixtyFour = 7,
};

struct ConfirmedRequestHeader {
    std::uint8_t invokeId = 0;
    std::uint8_t service = 0;
    MaxApdu maxApduAccepted = MaxApdu::Octets1476;
    MaxSegments maxSegmentsAccepted = MaxSegments::Unspecified;
    bool segmentedResponseAccepted = false;
};

struct UnconfirmedRequestHeader {
    std::uint8_t service = 0;
};

struct SimpleAckHeader {
    std::uint8_t invokeId = 0;
    std::uint8_t service = 0;
};

struct ComplexAckHeader {
    std::uint8_t invokeId = 0;
    std::uint8_t service = 0;
};

struct SegmentAckHeader {
    bool negative = false;
    bool fromServer = false;
    std::uint8_t invokeId = 0;
    std::uint8_t sequenceNumber = 0;
    std::uint8_t windowSize = 0;
};

struct ErrorHeader {
    std::uint8_t invokeId = 0;
    std::uint8_t service = 0;  // error-choice: the service that failed
};

using ApduHeader = std::variant<ConfirmedRequestHeader, UnconfirmedRequestHeader, SimpleAckHeader,
                                ComplexAckHeader, SegmentAckHeader, ErrorHeader, RejectPdu, AbortPdu>;

struct Apdu {
    ApduHeader header;
    // What follows the header: the service request, the service ACK or the
    // error; empty for the PDU types that end with their header.
    ConstBytes serviceData;
};

// The length of the result is the whole APDU's.
Decoded<Apdu> decodeApdu(ConstBytes apdu);

std::size_t encodeConfirmedRequestHeader(MutableBytes out, const ConfirmedRequestHeader& header);
std::size_t encodeUnconfirmedRequestHeader(MutableBytes out, UnconfirmedService service);
std::size_t encodeComplexAckHeader(MutableBytes out, const ComplexAckHeader& header);
// A Simple-ACK is its header and nothing else: a whole APDU.
std::size_t encodeSimpleAckApdu(MutableBytes out, const SimpleAckHeader& header);
std::size_t encodeErrorHeader(MutableBytes out, const ErrorHeader& header);

}  // namespace bacnet
