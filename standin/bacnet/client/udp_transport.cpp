#include "standin/bacnet/client/udp_transport.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "standin/bacnet/client/udp_peer_channel.h"
#include "standin/bacnet/client/udp_socket.h"

namespace standin {

namespace {

// Datagrams taken per system call when that many wait; a lone one still
// comes back from the call alone (MSG_WAITFORONE).
constexpr std::size_t kBatchSize = 32;
// Larger than any BACnet/IP datagram (1476 octets of APDU plus headers);
// a longer one arrives cut and fails its BVLC length check.
constexpr std::size_t kDatagramCapacity = 2048;

// Errors that belong to one datagram or to an earlier send (an ICMP port
// unreachable may come back as a refused receive), or to a signal, are
// cleared by being reported: reading goes on at once. Any other (no
// memory for the batch, a socket gone bad) would come straight back from
// the next receive, so the thread waits a moment first instead of
// keeping a CPU busy with it.
bool isPassingError(int error) {
    return error == EINTR || error == EAGAIN || error == ECONNREFUSED || error == EHOSTUNREACH ||
           error == ENETUNREACH;
}
constexpr std::chrono::milliseconds kPauseAfterSocketError{10};

// How often a free port is picked again when another process takes it
// between the plain bind that picked it and the shared one.
constexpr int kFreePortAttempts = 5;

[[noreturn]] void throwBindFailure(const Ipv4Endpoint& bind, int error) {
    throw std::runtime_error("cannot bind the BACnet/IP socket to " + toString(bind) + ": " +
                             std::strerror(error));
}

}  // namespace

UdpTransport::UdpTransport(const Ipv4Endpoint& bind, int receiveBufferBytes) {
    // The port is bound plainly first, then again shared (SO_REUSEPORT), so
    // that the devices' sockets can send from it too. Sharing alone would
    // let a second host bind a port in use; and a free port picked for a
    // shared bind may be one that another shared socket of this user holds
    // already (Linux treats those as no conflict), which would then take
    // part of this port's datagrams. A plain bind of port 0 picks a port
    // that no socket holds.
    for (int attempt = 1;; ++attempt) {
        const int probe = boundUdpSocket(bind, false, 0);
        if (probe < 0) {
            throwBindFailure(bind, errno);
        }
        const Ipv4Endpoint picked{bind.address, localEndpointOf(probe).port};
        close(probe);
        socket_ = boundUdpSocket(picked, true, receiveBufferBytes);
        if (socket_ >= 0) {
            break;
        }
        // A free port may be taken by another process's plain bind in the
        // moment between the two: pick again.
        const bool pickAgain = bind.port == 0 && errno == EADDRINUSE && attempt < kFreePortAttempts;
        if (!pickAgain) {
            throwBindFailure(bind, errno);
        }
    }
    local_ = localEndpointOf(socket_);
}

UdpTransport::~UdpTransport() {
    stopping_ = true;
    // Shutting the socket's receiving side down wakes the thread blocked on
    // it, and every later receive returns at once with nothing.
    shutdown(socket_, SHUT_RD);
    if (receiver_.joinable()) {
        receiver_.join();
    }
    close(socket_);
}

void UdpTransport::receive(DatagramHandler handler) {
    if (receiver_.joinable()) {
        throw std::logic_error("UdpTransport::receive called twice");
    }
    handler_ = std::move(handler);
    receiver_ = std::thread([this] { receiveUntilStopped(); });
}

void UdpTransport::receiveUntilStopped() const {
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
        const int got = recvmmsg(socket_, messages.data(), kBatchSize, MSG_WAITFORONE, nullptr);
        if (got < 0 && !isPassingError(errno)) {
            std::this_thread::sleep_for(kPauseAfterSocketError);
        }
        if (got <= 0 || stopping_) {
            continue;
        }
        for (int k = 0; k < got; ++k) {
            const sockaddr_in& from = senders[k];
            if (messages[k].msg_hdr.msg_namelen < sizeof from || from.sin_family != AF_INET) {
                continue;
            }
            handler_(Ipv4Endpoint{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)},
                     bacnet::ConstBytes{static_cast<const std::uint8_t*>(buffers[k].iov_base),
                                        messages[k].msg_len});
        }
    }
}

SendResult UdpTransport::send(const Ipv4Endpoint& to, bacnet::ConstBytes datagram) {
    const sockaddr_in destination = toSockaddr(to);
    const ssize_t sent = sendto(socket_, datagram.data, datagram.size, MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
    if (sent < 0) {
        return SendResult{std::generic_category().message(errno)};
    }
    if (sent != static_cast<ssize_t>(datagram.size)) {
        return SendResult{"datagram sent in part"};
    }
    return SendResult{};
}

std::unique_ptr<PeerChannel> UdpTransport::connect(const Ipv4Endpoint& peer, bool fromOwnPort) {
    const Ipv4Endpoint local = fromOwnPort ? local_ : Ipv4Endpoint{local_.address, 0};
    return UdpPeerChannel::open(local, fromOwnPort, peer);
}

}  // namespace standin
