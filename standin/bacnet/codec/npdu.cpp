/*
 * Converts between an Npdu and the header octets that precede an APDU. The control octet steers
 * both directions: the encoder derives its presence bits from the optional stations, and the
 * decoder reads those bits to learn which fields follow. Both walk the same order, destination,
 * source, hop count, so a change to one needs its mirror in the other. The encoder refuses a bad
 * address length by returning 0, the decoder reports a DecodeError.
 */
#include "standin/bacnet/codec/npdu.h"

namespace bacnet {

namespace {

constexpr std::uint8_t kNetworkLayerMessageBit = 0x80;
constexpr std::uint8_t kDestinationPresentBit = 0x20;
constexpr std::uint8_t kSourcePresentBit = 0x08;
constexpr std::uint8_t kExpectingReplyBit = 0x04;
constexpr std::uint8_t kPriorityMask = 0x03;

// Reads macLength octets from a seven-octet array, so the caller must have checked the length
// first, as encodeNpdu does. With macLength 0 just three octets go out: network 5 gives 00 05 00.
void writeStation(ByteWriter& writer, const RemoteStation& station) {
    writer.putBigEndian(station.network, 2);
    writer.put(station.macLength);
    writer.putBytes(ConstBytes{station.mac.data(), station.macLength});
}

// NET (2 octets) | LEN | ADR (LEN octets)
Decoded<RemoteStation> decodeStation(ConstBytes in) {
    if (in.size < 3) {
        return fail(DecodeError::Truncated);
    }
    RemoteStation station;
    station.network = static_cast<std::uint16_t>(readBigEndian(in, 2));
    station.macLength = in[2];
    // The length octet can say up to 255 but mac holds seven, so this has to come before the copy.
    if (station.macLength > kMaxMacLength) {
        return fail(DecodeError::Unsupported);
    }
    // The first check guarantees at least 3 octets, so the subtraction cannot wrap.
    if (in.size - 3 < station.macLength) {
        return fail(DecodeError::Truncated);
    }
    for (std::size_t i = 0; i < station.macLength; ++i) {
        station.mac[i] = in[3 + i];
    }
    return Decoded<RemoteStation>(station, 3 + station.macLength);
}

}  // namespace

// NPDU ::= version | control | [DNET DLEN DADR] | [SNET SLEN SADR] | [hop count]
std::size_t encodeNpdu(MutableBytes out, const Npdu& npdu) {
    // An empty MAC is allowed for a destination, where it means broadcast, but not for a source;
    // decodeNpdu draws the same line.
    if ((npdu.destination && npdu.destination->macLength > kMaxMacLength) ||
        (npdu.source && (npdu.source->macLength == 0 || npdu.source->macLength > kMaxMacLength))) {
        return 0;
    }
    // Life safety priority, a destination and an expected reply give 0x03 | 0x20 | 0x04 = 0x27.
    std::uint8_t control = static_cast<std::uint8_t>(npdu.priority) & kPriorityMask;
    if (npdu.destination) {
        control |= kDestinationPresentBit;
    }
    if (npdu.source) {
        control |= kSourcePresentBit;
    }
    if (npdu.expectingReply) {
        control |= kExpectingReplyBit;
    }
    ByteWriter writer(out);
    writer.put(kBacnetProtocolVersion);  // protocol version
    writer.put(control);                 // control octet
    if (npdu.destination) {
        writeStation(writer, *npdu.destination);
    }
    if (npdu.source) {
        writeStation(writer, *npdu.source);
    }
    // The hop count belongs to the destination but is sent after the source, so it cannot be
    // written together with the destination above.
    if (npdu.destination) {
        writer.put(npdu.hopCount);
    }
    return writer.written();
}

// For 01 20 00 05 00 FF the destination is network 5 with an empty MAC, the position moves from 2
// to 5, the hop count is 255 and the length is 6.
Decoded<Npdu> decodeNpdu(ConstBytes in) {
    if (in.size < 2) {
        return fail(DecodeError::Truncated);
    }
    if (in[0] != kBacnetProtocolVersion) {
        return fail(DecodeError::Unsupported);
    }
    const std::uint8_t control = in[1];
    if (control & kNetworkLayerMessageBit) {
        return fail(DecodeError::Unsupported);
    }
    Npdu npdu;
    npdu.expectingReply = (control & kExpectingReplyBit) != 0;
    // The mask leaves 0 to 3, and each of these has an enumerator.
    npdu.priority = static_cast<NetworkPriority>(control & kPriorityMask);
    std::size_t position = 2;
    if (control & kDestinationPresentBit) {
        const auto destination = decodeStation(in.from(position));
        if (!destination) {
            return destination.failure();
        }
        npdu.destination = destination.value();
        position += destination.length();
    }
    if (control & kSourcePresentBit) {
        const auto source = decodeStation(in.from(position));
        if (!source) {
            return source.failure();
        }
        // A source is a single station; it has no broadcast form.
        if (source.value().macLength == 0) {
            return fail(DecodeError::Malformed);
        }
        npdu.source = source.value();
        position += source.length();
    }
    if (npdu.destination) {
        if (in.size <= position) {
            return fail(DecodeError::Truncated);
        }
        npdu.hopCount = in[position++];
    }
    return Decoded<Npdu>(npdu, position);
}

}  // namespace bacnet
