// One BACnet/IP datagram as a whole: BVLC, NPDU and APDU. This is where a
// client and a server start with every datagram they receive, and how they
// wrap every APDU they send.
#pragma once

#include <cstddef>

#include "standin/bacnet/codec/apdu.h"
#include "standin/bacnet/codec/bvlc.h"
#include "standin/bacnet/codec/bytes.h"
#include "standin/bacnet/codec/decoded.h"
#include "standin/bacnet/codec/npdu.h"

namespace bacnet {

struct Datagram {
    BvlcFunction function = BvlcFunction::OriginalUnicastNpdu;
    Npdu npdu;
    // Its service data points into the decoded datagram's bytes.
    Apdu apdu;
};

// Classifies a received datagram down to its APDU header. Anything that is
// not an application message for this codec fails: other BVLC functions,
// network layer messages, segmented APDUs, bad lengths.
Decoded<Datagram> decodeDatagram(ConstBytes datagram);

// BVLC header, then `npdu`, then the APDU `apdu` encoded beforehand.
std::size_t encodeDatagram(MutableBytes out, BvlcFunction function, const Npdu& npdu, ConstBytes apdu);

}  // namespace bacnet
