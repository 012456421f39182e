/*
 * Writes and checks the four octets in front of an NPDU. The encoder touches only those octets, so
 * a caller may put the NPDU behind them beforehand; the decoder hands back a view of the NPDU, not
 * a copy.
 */
#include "standin/bacnet/codec/bvlc.h"

namespace bacnet {

// BVLL ::= type (X'81') | function | length (2 octets, whole datagram)
std::size_t encodeBvlcHeader(MutableBytes out, BvlcFunction function, std::size_t npduLength) {
    const std::size_t total = kBvlcHeaderLength + npduLength;
    // The length field has two octets, so the longest NPDU is 65531. One of 20 octets gives 24,
    // written as 00 18.
    if (total > 0xFFFF) {
        return 0;
    }
    ByteWriter writer(out);
    writer.put(kBvlcTypeBacnetIp);                              // BVLC type
    writer.put(static_cast<std::uint8_t>(function));            // BVLC function
    writer.putBigEndian(static_cast<std::uint32_t>(total), 2);  // BVLC length
    return writer.written();
}

Decoded<Bvlc> decodeBvlc(ConstBytes datagram) {
    if (datagram.size < kBvlcHeaderLength) {
        return fail(DecodeError::Truncated);
    }
    if (datagram[0] != kBvlcTypeBacnetIp) {
        return fail(DecodeError::Unsupported);
    }
    const std::uint8_t function = datagram[1];
    if (function != static_cast<std::uint8_t>(BvlcFunction::OriginalUnicastNpdu) &&
        function != static_cast<std::uint8_t>(BvlcFunction::OriginalBroadcastNpdu)) {
        return fail(DecodeError::Unsupported);
    }
    const std::uint32_t length = readBigEndian(datagram.from(2), 2);
    // The field counts the header itself, so 4 is the least it can hold; that value yields an
    // empty NPDU.
    if (length < kBvlcHeaderLength) {
        return fail(DecodeError::Malformed);
    }
    if (length > datagram.size) {
        return fail(DecodeError::Truncated);
    }
    if (length < datagram.size) {
        return fail(DecodeError::Malformed);
    }
    // The view points into the caller's datagram and must not outlive it.
    const Bvlc bvlc{static_cast<BvlcFunction>(function), datagram.from(kBvlcHeaderLength)};
    return Decoded<Bvlc>(bvlc, kBvlcHeaderLength);
}

}  // namespace bacnet
