#include "standin/bacnet/udp_transport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "standin/bacnet/answer_lanes.h"

namespace standin {

namespace {

// Every device of the host answers through this one port, and devices
// polled in step send their requests together: a burst of answers must
// wait in the kernel, not be dropped (each drop costs a device its pass).
// The kernel caps the size at its rmem_max.
constexpr int ReceiveBufferBytes = 4 * 1024 * 1024;
constexpr std::size_t MaxLanes = 4;

sockaddr_in toSockaddr(const Ipv4Endpoint& endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(endpoint.address);
    address.sin_port = htons(endpoint.port);
    return address;
}

timespec toTimespec(std::chrono::nanoseconds left) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    return timespec{static_cast<time_t>(seconds.count()), static_cast<long>((left - seconds).count())};
}

bool setOption(int socket, int level, int name, int value) {
    return setsockopt(socket, level, name, &value, sizeof value) == 0;
}

// A socket bound to `bind`, or -1 with errno set.
int boundSocket(const Ipv4Endpoint& bind, bool sharedPort) {
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return -1;
    const sockaddr_in address = toSockaddr(bind);
    // Who-Is and I-Am may go to the broadcast address.
    const bool ready = setOption(socket, SOL_SOCKET, SO_BROADCAST, 1) &&
                       setOption(socket, SOL_SOCKET, SO_RCVBUF, ReceiveBufferBytes) &&
                       (!sharedPort || setOption(socket, SOL_SOCKET, SO_REUSEPORT, 1)) &&
                       ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!ready) {
        const int error = errno;
        close(socket);
        errno = error;
        return -1;
    }
    return socket;
}

[[noreturn]] void throwBindFailure(const Ipv4Endpoint& bind, int error) {
    throw std::runtime_error("cannot bind the BACnet/IP socket to " + toString(bind) + ": " + std::strerror(error));
}

}  // namespace

std::size_t UdpTransport::defaultLanes() {
    return std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, MaxLanes);
}

UdpTransport::UdpTransport(const Ipv4Endpoint& bind, std::size_t lanes) {
    const bool split = lanes > 1;
    if (split && bind.port != 0) {
        // A port shared by SO_REUSEPORT would also let a second host bind
        // it; a plain bind first makes a port in use an error, as it is
        // for a single socket.
        const int probe = boundSocket(bind, false);
        if (probe < 0) throwBindFailure(bind, errno);
        close(probe);
    }
    const int first = boundSocket(bind, split);
    if (first < 0) throwBindFailure(bind, errno);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(first, reinterpret_cast<sockaddr*>(&local), &length);
    local_ = Ipv4Endpoint{ntohl(local.sin_addr.s_addr), ntohs(local.sin_port)};
    addLane(first);
    if (split) splitIntoLanes(std::min(lanes, MaxLanes));
}

UdpTransport::Lane::Lane(Lane&& other) noexcept
    : socket(std::exchange(other.socket, -1)), interrupt(std::exchange(other.interrupt, -1)) {}

UdpTransport::Lane::~Lane() {
    if (socket >= 0) close(socket);
    if (interrupt >= 0) close(interrupt);
}

void UdpTransport::addLane(int socket) {
    const int interrupt = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (interrupt < 0) {
        const int error = errno;
        close(socket);
        throw std::runtime_error(std::string("cannot create the BACnet/IP socket's wake-up event: ") +
                                 std::strerror(error));
    }
    lanes_.emplace_back(socket, interrupt);
}

void UdpTransport::splitIntoLanes(std::size_t lanes) {
    // The sockets join the port's group in the order they are bound, which
    // is the order the steering program numbers them in.
    for (std::size_t lane = 1; lane < lanes; ++lane) {
        const int socket = boundSocket(local_, true);
        if (socket < 0) {
            keepFirstLaneOnly();
            return;
        }
        addLane(socket);
    }
    std::vector<sock_filter> program = answerLaneProgram(static_cast<std::uint32_t>(lanes));
    const sock_fprog attached{static_cast<unsigned short>(program.size()), program.data()};
    if (setsockopt(lanes_.front().socket, SOL_SOCKET, SO_ATTACH_REUSEPORT_CBPF, &attached, sizeof attached) != 0) {
        keepFirstLaneOnly();
    }
}

void UdpTransport::keepFirstLaneOnly() {
    while (lanes_.size() > 1) lanes_.pop_back();
}

std::size_t UdpTransport::laneOf(std::uint8_t invokeId) const { return answerLane(invokeId, lanes_.size()); }

std::optional<ReceivedDatagram> UdpTransport::receive(std::size_t laneIndex, bacnet::MutableBytes buffer,
                                                      std::chrono::steady_clock::time_point deadline) {
    const Lane& lane = lanes_.at(laneIndex);
    for (;;) {
        // A wait in the future is for a datagram not yet in (the caller has
        // looked with a deadline passed), so it starts with the poll.
        const bool mayWait = std::chrono::steady_clock::now() < deadline;
        if (mayWait && !awaitReadable(lane, deadline)) return std::nullopt;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got = recvfrom(lane.socket, buffer.data, buffer.capacity, MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got >= 0) {
            if (from.sin_family != AF_INET) continue;
            return ReceivedDatagram{Ipv4Endpoint{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)},
                                    static_cast<std::size_t>(got)};
        }
        // Nothing in, or an error that belongs to one datagram or to an
        // earlier send (an ICMP port unreachable comes back as a refused
        // receive) and is cleared by being reported: reading goes on while
        // the deadline allows.
        if (!mayWait) return std::nullopt;
    }
}

bool UdpTransport::awaitReadable(const Lane& lane, std::chrono::steady_clock::time_point deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return false;
    pollfd watched[] = {{lane.socket, POLLIN, 0}, {lane.interrupt, POLLIN, 0}};
    const timespec timeout = toTimespec(left);
    const int ready = ppoll(watched, 2, &timeout, nullptr);
    if (ready < 0) return errno == EINTR;
    if ((watched[1].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t cleared = read(lane.interrupt, &count, sizeof count);
        return false;
    }
    return ready > 0;
}

void UdpTransport::interrupt(std::size_t lane) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(lanes_.at(lane).interrupt, &one, sizeof one);
}

SendResult UdpTransport::send(const Ipv4Endpoint& to, bacnet::ConstBytes datagram) {
    // Straight to the kernel, without a lock: every device of the host
    // sends through this socket, and the kernel keeps each datagram whole.
    const sockaddr_in destination = toSockaddr(to);
    const ssize_t sent = sendto(lanes_.front().socket, datagram.data, datagram.size, MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
    if (sent < 0) return SendResult{std::generic_category().message(errno)};
    // A datagram socket sends all or nothing, so this is not expected; but a
    // part of a request is no request.
    if (sent != static_cast<ssize_t>(datagram.size)) return SendResult{"datagram sent in part"};
    return SendResult{};
}

}  // namespace standin
