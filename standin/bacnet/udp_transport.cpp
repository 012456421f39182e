#include "standin/bacnet/udp_transport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace standin {

namespace {

constexpr std::size_t kMaxReceivers = 4;
// Datagrams taken per system call when that many wait; a lone answer
// still comes back from the call alone (MSG_WAITFORONE).
constexpr std::size_t kBatchSize = 32;
// Larger than any BACnet/IP datagram (1476 octets of APDU plus headers);
// a longer one arrives cut and fails its BVLC length check.
constexpr std::size_t kDatagramCapacity = 2048;

sockaddr_in toSockaddr(const Ipv4Endpoint& endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(endpoint.address);
    address.sin_port = htons(endpoint.port);
    return address;
}

bool setOption(int socket, int level, int name, int value) {
    return setsockopt(socket, level, name, &value, sizeof value) == 0;
}

// A socket bound to `bind`, or -1 with errno set.
int boundSocket(const Ipv4Endpoint& bind, bool sharedPort, int receiveBufferBytes) {
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return -1;
    const sockaddr_in address = toSockaddr(bind);
    // Who-Is and I-Am may go to the broadcast address.
    const bool ready = setOption(socket, SOL_SOCKET, SO_BROADCAST, 1) &&
                       setOption(socket, SOL_SOCKET, SO_RCVBUF, receiveBufferBytes) &&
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
    throw std::runtime_error("cannot bind the BACnet/IP socket to " + toString(bind) + ": " +
                             std::strerror(error));
}

}  // namespace

std::size_t UdpTransport::defaultReceivers() {
    return std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, kMaxReceivers);
}

UdpTransport::UdpTransport(const Ipv4Endpoint& bind, std::size_t receivers, int receiveBufferBytes) {
    const bool shared = receivers > 1;
    if (shared && bind.port != 0) {
        // A port shared by SO_REUSEPORT would also let a second host bind
        // it; a plain bind first makes a port in use an error, as it is
        // for a single socket.
        const int probe = boundSocket(bind, false, receiveBufferBytes);
        if (probe < 0) throwBindFailure(bind, errno);
        close(probe);
    }
    const int first = boundSocket(bind, shared, receiveBufferBytes);
    if (first < 0) throwBindFailure(bind, errno);
    sockets_.push_back(first);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(first, reinterpret_cast<sockaddr*>(&local), &length);
    local_ = Ipv4Endpoint{ntohl(local.sin_addr.s_addr), ntohs(local.sin_port)};
    if (shared) bindFurtherSockets(std::min(receivers, kMaxReceivers), receiveBufferBytes);
}

void UdpTransport::bindFurtherSockets(std::size_t receivers, int receiveBufferBytes) {
    while (sockets_.size() < receivers) {
        const int socket = boundSocket(local_, true, receiveBufferBytes);
        if (socket < 0) {
            // The port stays whole on the sockets it has: the kernel hashes
            // senders only over the sockets bound.
            return;
        }
        sockets_.push_back(socket);
    }
}

UdpTransport::~UdpTransport() {
    stopping_ = true;
    // Shutting a socket's receiving side down wakes a thread blocked on
    // it, and every later receive returns at once with nothing.
    for (const int socket : sockets_) shutdown(socket, SHUT_RD);
    for (std::thread& receiver : receivers_) receiver.join();
    for (const int socket : sockets_) close(socket);
}

void UdpTransport::receive(DatagramHandler handler) {
    if (!receivers_.empty()) throw std::logic_error("UdpTransport::receive called twice");
    handler_ = std::move(handler);
    for (const int socket : sockets_)
        receivers_.emplace_back([this, socket] { receiveUntilStopped(socket); });
}

void UdpTransport::receiveUntilStopped(int socket) const {
    std::vector<std::uint8_t> storage(kBatchSize * kDatagramCapacity);
    std::array<sockaddr_in, kBatchSize> senders{};
    std::array<iovec, kBatchSize> buffers{};
    std::array<mmsghdr, kBatchSize> messages{};
    for (std::size_t k = 0; k < kBatchSize; ++k) {
        buffers[k] = iovec{storage.data() + k * kDatagramCapacity, kDatagramCapacity};
    }
    while (!stopping_) {
        for (std::size_t k = 0; k < kBatchSize; ++k) {
            messages[k] = mmsghdr{};
            messages[k].msg_hdr.msg_name = &senders[k];
            messages[k].msg_hdr.msg_namelen = sizeof senders[k];
            messages[k].msg_hdr.msg_iov = &buffers[k];
            messages[k].msg_hdr.msg_iovlen = 1;
        }
        // Errors belong to one datagram or to an earlier send (an ICMP
        // port unreachable may come back as a refused receive) and are
        // cleared by being reported: reading goes on.
        const int got = recvmmsg(socket, messages.data(), kBatchSize, MSG_WAITFORONE, nullptr);
        if (got <= 0 || stopping_) continue;
        for (int k = 0; k < got; ++k) {
            const sockaddr_in& from = senders[k];
            if (messages[k].msg_hdr.msg_namelen < sizeof from || from.sin_family != AF_INET) continue;
            handler_(Ipv4Endpoint{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)},
                     bacnet::ConstBytes{static_cast<const std::uint8_t*>(buffers[k].iov_base),
                                        messages[k].msg_len});
        }
    }
}

SendResult UdpTransport::send(const Ipv4Endpoint& to, bacnet::ConstBytes datagram) {
    // Straight to the kernel, without a lock: every device of the host
    // sends through this socket, and the kernel keeps each datagram whole.
    const sockaddr_in destination = toSockaddr(to);
    const ssize_t sent = sendto(sockets_.front(), datagram.data, datagram.size, MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
    if (sent < 0) return SendResult{std::generic_category().message(errno)};
    // A datagram socket sends all or nothing, so this is not expected; but a
    // part of a request is no request.
    if (sent != static_cast<ssize_t>(datagram.size)) return SendResult{"datagram sent in part"};
    return SendResult{};
}

}  // namespace standin
