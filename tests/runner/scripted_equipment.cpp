/*
 * Builds BACnet/IP datagrams with the codec, reads ReadProperty requests back out of them, and
 * plays a small device on a loopback UDP socket. Each builder encodes an APDU into a fixed buffer
 * and hands it to one helper that adds the headers around it. The device's thread sends its
 * prepared answers to a Who-Is, remembers who asked, and answers later property reads from that
 * port if it has a name. Its members are set before the thread starts; only the stop flag changes
 * while it runs.
 */
#include "tests/runner/scripted_equipment.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <variant>

#include "standin/bacnet/codec/apdu.h"
#include "standin/bacnet/codec/datagram.h"
#include "standin/bacnet/codec/error.h"
#include "standin/bacnet/codec/pdu_type.h"

namespace testing_support {
namespace {

// Larger than any datagram these tests build.
constexpr std::size_t kCapacity = 256;

// The datagram starts at full capacity so the encoder has room, then shrinks to the octets
// written; `length` keeps the unused tail of the APDU buffer out.
Datagram wrapped(const std::array<std::uint8_t, kCapacity>& apdu, std::size_t length,
                 bacnet::BvlcFunction function, const bacnet::Npdu& npdu) {
    Datagram datagram(kCapacity);
    const std::size_t written =
        bacnet::encodeDatagram(bacnet::MutableBytes{datagram.data(), datagram.size()}, function, npdu,
                               bacnet::ConstBytes{apdu.data(), length});
    datagram.resize(written);
    return datagram;
}

}  // namespace

Datagram iAmDatagram(std::uint32_t instance, std::optional<bacnet::RemoteStation> routedFrom) {
    bacnet::IAmRequest iAm;
    iAm.device.instance = instance;
    std::array<std::uint8_t, kCapacity> apdu{};
    const std::size_t length = bacnet::encodeIAmApdu(bacnet::MutableBytes{apdu.data(), apdu.size()}, iAm);
    bacnet::Npdu npdu;
    npdu.source = routedFrom;
    return wrapped(apdu, length, bacnet::BvlcFunction::OriginalBroadcastNpdu, npdu);
}

std::optional<SentReadProperty> sentReadProperty(const Datagram& datagram) {
    const auto decoded = bacnet::decodeDatagram(bacnet::ConstBytes{datagram.data(), datagram.size()});
    if (!decoded) {
        return std::nullopt;
    }
    const auto* header = std::get_if<bacnet::ConfirmedRequestHeader>(&decoded.value().apdu.header);
    if (header == nullptr) {
        return std::nullopt;
    }
    const auto request = bacnet::decodeReadPropertyRequest(decoded.value().apdu.serviceData);
    if (!request) {
        return std::nullopt;
    }
    // The invoke id goes along because an answer must carry the id of its request to be matched
    // with it.
    return SentReadProperty{header->invokeId, request.value()};
}

Datagram textAnswer(const SentReadProperty& read, const std::string& text) {
    const bacnet::ReadPropertyAck ack{read.request.object, read.request.property, read.request.arrayIndex,
                                      bacnet::CharacterString{text}};
    std::array<std::uint8_t, kCapacity> apdu{};
    const std::size_t length =
        bacnet::encodeReadPropertyAckApdu(bacnet::MutableBytes{apdu.data(), apdu.size()}, read.invokeId, ack);
    return wrapped(apdu, length, bacnet::BvlcFunction::OriginalUnicastNpdu, bacnet::Npdu{});
}

// Gives the same unknown-property error whatever was read; only the invoke id is taken from
// `read`.
Datagram errorAnswer(const SentReadProperty& read) {
    std::array<std::uint8_t, kCapacity> apdu{};
    const std::size_t length = bacnet::encodeErrorApdu(
        bacnet::MutableBytes{apdu.data(), apdu.size()}, read.invokeId,
        static_cast<std::uint8_t>(bacnet::ConfirmedService::ReadProperty),
        bacnet::BacnetError{bacnet::ErrorClass::Property, bacnet::ErrorCode::UnknownProperty});
    return wrapped(apdu, length, bacnet::BvlcFunction::OriginalUnicastNpdu, bacnet::Npdu{});
}

ScriptedEquipment::ScriptedEquipment(std::vector<Datagram> answers, std::optional<std::string> name)
    : answers_(std::move(answers)), name_(std::move(name)) {
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(kLoopback);
    socklen_t length = sizeof address;
    // The port was left 0, so the bind lets the system pick a free one, and getsockname overwrites
    // `address` with it. If either call fails, `port_` stays 0.
    if (::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port_ = ntohs(address.sin_port);
    }
    // Started last, since answer() uses the socket, the answers and the name.
    answering_ = std::thread([this] { answer(); });
}

ScriptedEquipment::~ScriptedEquipment() {
    stopping_ = true;
    // Joined before the close, so the thread cannot poll or send on a closed descriptor. With
    // nothing arriving, the wait is about one 50 ms poll at most.
    answering_.join();
    ::close(socket_);
}

void ScriptedEquipment::answer() {
    std::uint8_t request[1500];
    std::optional<sockaddr_in> asker;
    while (!stopping_) {
        pollfd ready{socket_, POLLIN, 0};
        if (::poll(&ready, 1, 50) != 1) {
            continue;
        }
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t got =
            ::recvfrom(socket_, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (got <= 0) {
            continue;
        }
        const auto send = [&](const Datagram& answer) {
            ::sendto(socket_, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&from),
                     length);
        };
        // A Who-Is is an unconfirmed request (0x10) of service 8, right
        // after the 4-octet BVLC and 2-octet NPDU headers the host sends.
        if (got >= 8 && request[6] == 0x10 && request[7] == 0x08) {
            // The latest Who-Is replaces the asker before it: after one from port 5000 and then
            // one from 5001, reads from 5000 go unanswered.
            asker = from;
            for (const Datagram& answer : answers_) {
                send(answer);
            }
            continue;
        }
        const auto read = sentReadProperty(Datagram(request, request + got));
        // Both ports are in network byte order, so they compare without conversion.
        if (!name_ || !read || !asker || asker->sin_port != from.sin_port) {
            continue;
        }
        send(read->request.property == PROP_OBJECT_NAME ? textAnswer(*read, *name_) : errorAnswer(*read));
    }
}

}  // namespace testing_support
