// The host's one BACnet/IP port: UDP, read by whichever threads wait for
// answers. With more than one lane the port is bound by one socket per
// lane (SO_REUSEPORT) and answers are steered to the lane of their invoke
// ID (answer_lanes.h), so that several waiting sessions can read at once;
// where the kernel refuses that, the port has one socket and one lane.
// Sending happens on the caller's thread, through the first socket.
#pragma once

#include <vector>

#include "standin/bacnet/datagram_transport.h"

namespace standin {

class UdpTransport : public DatagramTransport {
public:
    // As many lanes as half the processors, 1 to 4: more than that many
    // threads reading only take processor time from the devices.
    static std::size_t defaultLanes();

    // Binds the port, 0 picking a free one; throws std::runtime_error
    // naming the address when the bind fails (the port in use, say).
    explicit UdpTransport(const Ipv4Endpoint& bind, std::size_t lanes = defaultLanes());

    UdpTransport(const UdpTransport&) = delete;
    UdpTransport& operator=(const UdpTransport&) = delete;

    std::size_t laneCount() const override { return lanes_.size(); }
    std::size_t laneOf(std::uint8_t invokeId) const override;
    std::optional<ReceivedDatagram> receive(std::size_t lane, bacnet::MutableBytes buffer,
                                            std::chrono::steady_clock::time_point deadline) override;
    void interrupt(std::size_t lane) override;
    SendResult send(const Ipv4Endpoint& to, bacnet::ConstBytes datagram) override;
    Ipv4Endpoint localEndpoint() const override { return local_; }

private:
    // Owns its two descriptors.
    struct Lane {
        Lane(int socket, int interrupt) : socket(socket), interrupt(interrupt) {}
        Lane(Lane&& other) noexcept;
        Lane& operator=(Lane&&) = delete;
        ~Lane();

        int socket;
        // An eventfd that interrupt() makes readable, polled with the socket.
        int interrupt;
    };

    // Waits until the lane's socket is readable (true), or the deadline
    // passes or interrupt() is called (false).
    static bool awaitReadable(const Lane& lane, std::chrono::steady_clock::time_point deadline);
    void addLane(int socket);
    // Binds further sockets to the port and steers answers over them; on
    // any refusal the port keeps its one socket.
    void splitIntoLanes(std::size_t lanes);
    void keepFirstLaneOnly();

    std::vector<Lane> lanes_;
    Ipv4Endpoint local_;
};

}  // namespace standin
