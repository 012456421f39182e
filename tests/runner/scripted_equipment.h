// BACnet/IP datagrams of equipment that a discovery meets, built with the
// codec, and the reading of the requests sent to it: for tests that run a
// search or a client over the in-memory transport; and equipment on a
// loopback port that answers Who-Is with such datagrams.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "standin/bacnet/codec/i_am.h"
#include "standin/bacnet/codec/npdu.h"
#include "standin/bacnet/codec/read_property.h"

namespace testing_support {

using Datagram = std::vector<std::uint8_t>;

// An I-Am as a device broadcasts it; with `routedFrom`, as a router
// forwards it from a station of another network (SNET/SADR).
Datagram iAmDatagram(std::uint32_t instance, std::optional<bacnet::RemoteStation> routedFrom = std::nullopt);

struct SentReadProperty {
    std::uint8_t invokeId = 0;
    bacnet::ReadPropertyRequest request;
};
// The ReadProperty request in a sent datagram; nothing for anything else.
std::optional<SentReadProperty> sentReadProperty(const Datagram& datagram);

// The Complex-ACK of `read` with a CharacterString, and its Error answer.
Datagram textAnswer(const SentReadProperty& read, const std::string& text);
Datagram errorAnswer(const SentReadProperty& read);

constexpr std::uint32_t kLoopback = 0x7F000001;

// A UDP socket on a free loopback port that answers every Who-Is with the
// I-Ams it is given, from that port, until it is destroyed. With `name`,
// it answers a ReadProperty of object-name with it and of any other
// property with an Error, but only to the port its last Who-Is came from,
// as equipment that answers only the port it knows; other requests go
// unanswered.
class ScriptedEquipment {
public:
    explicit ScriptedEquipment(std::vector<Datagram> answers, std::optional<std::string> name = std::nullopt);
    ~ScriptedEquipment();

    ScriptedEquipment(const ScriptedEquipment&) = delete;
    ScriptedEquipment& operator=(const ScriptedEquipment&) = delete;

    // 0 when the socket could not be bound.
    std::uint16_t port() const { return port_; }

private:
    void answer();

    std::vector<Datagram> answers_;
    std::optional<std::string> name_;
    int socket_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread answering_;
};

}  // namespace testing_support
