#include "standin/bacnet/codec/datagram.h"

namespace bacnet {

Decoded<Datagram> decodeDatagram(ConstBytes datagram) {
    const auto bvlc = decodeBvlc(datagram);
    if (!bvlc) {
        return bvlc.failure();
    }
    const ConstBytes npduBytes = bvlc.value().npdu;
    const auto npdu = decodeNpdu(npduBytes);
    if (!npdu) {
        return npdu.failure();
    }
    const auto apdu = decodeApdu(npduBytes.from(npdu.length()));
    if (!apdu) {
        return apdu.failure();
    }
    return Decoded<Datagram>(Datagram{bvlc.value().function, npdu.value(), apdu.value()}, datagram.size);
}

std::size_t encodeDatagram(MutableBytes out, BvlcFunction function, const Npdu& npdu, ConstBytes apdu) {
    // The BVLC header holds the total length, so the NPDU goes in first,
    // right after the room left for the header.
    const std::size_t npduLength = encodeNpdu(out.from(kBvlcHeaderLength), npdu);
    if (npduLength == 0) {
        return 0;
    }
    ByteWriter writer(out);
    writer.add(encodeBvlcHeader(writer.rest(), function, npduLength + apdu.size));
    writer.add(npduLength);
    writer.putBytes(apdu);
    return writer.written();
}

}  // namespace bacnet
