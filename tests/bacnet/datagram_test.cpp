/*
 * Checks whole BACnet/IP datagrams, where the BVLC header, NPDU, APDU header and service data lie
 * one behind the other. The encoding tests build the APDU first and hand it to `wrap` or
 * `encodeDatagram`, which puts the outer headers before it; the decoding tests go the other way,
 * from `decodeDatagram` to a service decoder that reads `serviceData`. That span points into the
 * datagram instead of owning a copy, so the wire buffer has to outlive the decoded value. The last
 * two tests feed damaged and random bytes through the same path and ask only that nothing leaves
 * the buffer.
 */
#include "standin/bacnet/codec/datagram.h"

#include <random>

#include <gtest/gtest.h>

#include "standin/bacnet/codec/read_property.h"
#include "standin/bacnet/codec/who_is.h"
#include "tests/bacnet/codec_test_support.h"

namespace bacnet {
namespace {

using test::Bytes;
using test::hex;
using test::view;

// On the wire the object identifier is the type shifted left by 22 bits plus the instance: 3 << 22
// is 0xC00000, 3000253 is 0x2DC7BD, together 00 ed c7 bd.
const ReadPropertyRequest kFirstBinaryInput{ObjectId{OBJECT_BINARY_INPUT, 3000253}, PROP_PRESENT_VALUE,
                                            std::nullopt};
// The length field 00 14 counts the whole datagram, its own four-octet header included: 20 octets.
const char* const kFirstBinaryInputAck = "81 0a 00 14 01 00 30 01 0c 0c 00 ed c7 bd 19 55 3e 91 01 3f";

// Computes the length field from the APDU it is given, so even a cut APDU gets a consistent BVLC
// header. The result is empty if the encoder writes nothing.
Bytes wrap(BvlcFunction function, const Npdu& npdu, const Bytes& apdu) {
    return test::encoded([&](MutableBytes out) { return encodeDatagram(out, function, npdu, view(apdu)); });
}

TEST(Datagram, ReadPropertyRequestForTheFirstBinaryInput) {
    const Bytes apdu = test::encoded(
        [](MutableBytes out) { return encodeReadPropertyRequestApdu(out, 1, kFirstBinaryInput); });
    Npdu npdu;
    // Sets bit 2 of the NPDU control octet, the 04 in the expected bytes; a default Npdu encodes
    // 00 there.
    npdu.expectingReply = true;
    const Bytes wire = hex("81 0a 00 11 01 04 00 05 01 0c 0c 00 ed c7 bd 19 55");
    test::expectEncodesOnlyWithRoom(
        [&](MutableBytes out) {
            return encodeDatagram(out, BvlcFunction::OriginalUnicastNpdu, npdu, view(apdu));
        },
        wire);

    const auto decoded = decodeDatagram(view(wire));
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded.value().npdu.expectingReply);
    // `get_if` returns null when the variant holds another PDU type, so the assertion has to come
    // before the header is read.
    const auto* header = std::get_if<ConfirmedRequestHeader>(&decoded.value().apdu.header);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->invokeId, 1);
    EXPECT_EQ(header->service, static_cast<std::uint8_t>(ConfirmedService::ReadProperty));
    EXPECT_EQ(header->maxApduAccepted, MaxApdu::Octets1476);
    EXPECT_FALSE(header->segmentedResponseAccepted);
    const auto request = decodeReadPropertyRequest(decoded.value().apdu.serviceData);
    ASSERT_TRUE(request);
    EXPECT_EQ(request.value(), kFirstBinaryInput);
    // Each prefix still carries the length 0x11, which no shorter span can satisfy.
    test::expectEveryPrefixFails(decodeDatagram, wire);
}

TEST(Datagram, AckDecodesThroughEveryLayer) {
    const Bytes wire = hex(kFirstBinaryInputAck);
    const auto decoded = decodeDatagram(view(wire));
    ASSERT_TRUE(decoded);
    const auto* header = std::get_if<ComplexAckHeader>(&decoded.value().apdu.header);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->invokeId, 1);
    const auto ack = decodeReadPropertyAck(decoded.value().apdu.serviceData);
    ASSERT_TRUE(ack);
    EXPECT_TRUE(ack.value().value == ApplicationValue{Enumerated{1}});
    test::expectEveryPrefixFails(decodeDatagram, wire);
}

// A datagram whose BVLC length is right but whose ACK was cut: the
// classification holds, and the ACK decoder, given only what is left,
// refuses it.
TEST(Datagram, CutAckBehindAConsistentLengthFailsInTheNestedDecoder) {
    const Bytes ackApdu = hex("30 01 0c 0c 00 ed c7 bd 19 55 3e 91 01 3f");
    // Starts at 3 because the Complex-ACK header takes three octets (30 01 0c); with fewer,
    // `decodeDatagram` could not classify the APDU. At 3 the service data is empty, at 13 only the
    // closing tag 3f is lacking.
    for (std::size_t size = 3; size < ackApdu.size(); ++size) {
        const Bytes wire = wrap(BvlcFunction::OriginalUnicastNpdu, Npdu{},
                                Bytes(ackApdu.begin(), ackApdu.begin() + static_cast<std::ptrdiff_t>(size)));
        const auto decoded = decodeDatagram(view(wire));
        ASSERT_TRUE(decoded) << size;
        EXPECT_FALSE(decodeReadPropertyAck(decoded.value().apdu.serviceData)) << size;
    }
}

TEST(Datagram, RoutedAnswerFindsTheApduBehindTheRoutingFields) {
    // Control octet 08 announces a source: network 00 07, address length 06, then six address
    // octets. No hop count follows, as that comes only with a destination, so the APDU begins at
    // 30.
    const Bytes wire =
        hex("81 0a 00 1d 01 08 00 07 06 c0 a8 01 0a ba c0 30 01 0c 0c 00 ed c7 bd 19 55 3e 91 00 3f");
    const auto decoded = decodeDatagram(view(wire));
    // The streamed message is evaluated only when the assertion fails, so `error()` is not called
    // on a success.
    ASSERT_TRUE(decoded) << describe(decoded.error());
    ASSERT_TRUE(decoded.value().npdu.source);
    EXPECT_EQ(decoded.value().npdu.source->network, 7);
    const auto ack = decodeReadPropertyAck(decoded.value().apdu.serviceData);
    ASSERT_TRUE(ack);
    EXPECT_TRUE(ack.value().value == ApplicationValue{Enumerated{0}});
}

TEST(Datagram, BroadcastWhoIs) {
    const Bytes apdu = test::encoded([](MutableBytes out) { return encodeWhoIsApdu(out, WhoIsRequest{}); });
    const Bytes wire = wrap(BvlcFunction::OriginalBroadcastNpdu, Npdu{}, apdu);
    EXPECT_EQ(test::toHex(wire), "81 0b 00 08 01 00 10 08");
    const auto decoded = decodeDatagram(view(wire));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.value().function, BvlcFunction::OriginalBroadcastNpdu);
    const auto* header = std::get_if<UnconfirmedRequestHeader>(&decoded.value().apdu.header);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->service, static_cast<std::uint8_t>(UnconfirmedService::WhoIs));
}

TEST(Datagram, RefusesWhatIsNotAnApplicationMessage) {
    // In the first three the BVLC length matches the data, so the refusal has to come from the
    // NPDU or APDU behind it.
    const char* const refused[] = {
        "81 0a 00 07 01 80 00",        // network layer message (Who-Is-Router-To-Network)
        "81 0a 00 06 01 00",           // NPDU without APDU
        "81 0a 00 08 01 00 80 00",     // PDU type 8
        "81 0a 00 20 01 00 30 01 0c",  // BVLC length beyond the datagram
    };
    for (const char* text : refused) {
        // The temporary from `hex` lives until the end of this full expression, long enough for a
        // decoder that borrows its bytes. Storing the decoded value for later use would leave it
        // dangling.
        EXPECT_FALSE(decodeDatagram(view(hex(text)))) << text;
    }
}

// The end comparison is inclusive, so an empty part just behind the last byte counts as inside.
bool liesWithin(ConstBytes part, const Bytes& whole) {
    return part.data >= whole.data() && part.data + part.size <= whole.data() + whole.size();
}

// Whatever the bytes, decoding ends with a value that points inside the
// datagram or with a failure; under the address sanitizer, also without
// reading outside it.
void expectDecodesSafely(const Bytes& wire) {
    const auto decoded = decodeDatagram(view(wire));
    if (!decoded) {
        return;
    }
    const ConstBytes service = decoded.value().apdu.serviceData;
    EXPECT_TRUE(liesWithin(service, wire)) << test::toHex(wire);
    // Both service decoders run whatever the PDU type, since the bounds must hold even for bytes
    // that were never meant for them.
    const auto ack = decodeReadPropertyAck(service);
    if (ack) {
        EXPECT_LE(ack.length(), service.size);
    }
    const auto request = decodeReadPropertyRequest(service);
    if (request) {
        EXPECT_LE(request.length(), service.size);
    }
}

TEST(Datagram, EverySingleByteCorruptionOfAnAckDecodesSafely) {
    const Bytes original = hex(kFirstBinaryInputAck);
    for (std::size_t position = 0; position < original.size(); ++position) {
        for (std::uint8_t value : {0x00, 0x01, 0x05, 0x07, 0x3e, 0x3f, 0x7f, 0x80, 0xf9, 0xfe, 0xff}) {
            Bytes wire = original;
            wire[position] = value;
            expectDecodesSafely(wire);
        }
    }
}

TEST(Datagram, RandomBytesBehindAValidHeaderDecodeSafely) {
    // The fixed seed gives the same datagrams on each run, so a failure can be reproduced.
    std::mt19937 random(20240611);
    for (int round = 0; round < 20000; ++round) {
        Bytes wire(4 + random() % 40);
        for (auto& byte : wire) {
            byte = static_cast<std::uint8_t>(random());
        }
        wire[0] = 0x81;
        wire[1] = 0x0a;
        // Keeps the length field true to the size, from 4 to 43 octets; otherwise most rounds
        // would end at the BVLC header.
        wire[2] = static_cast<std::uint8_t>(wire.size() >> 8);
        wire[3] = static_cast<std::uint8_t>(wire.size());
        // Mostly a version-1 NPDU of application traffic, so that the
        // bytes reach the APDU and service decoders.
        if (wire.size() > 5) {
            wire[4] = 0x01;
            // Keeps the bits for destination (0x20), source (0x08) and expected reply (0x04).
            // Clearing 0x80 matters most: it marks a network layer message, which the decoder
            // refuses.
            wire[5] &= 0x2C;
        }
        expectDecodesSafely(wire);
    }
}

}  // namespace
}  // namespace bacnet
