#include "standin/bacnet/client/udp_peer_channel.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

#include "standin/bacnet/client/udp_socket.h"

namespace standin {

namespace {

// A wait that ends up to this much late is not worth a system call.
constexpr std::chrono::microseconds kTimeoutSlack = std::chrono::milliseconds(1);

std::string systemText(int error) {
    return std::generic_category().message(error);
}

}  // namespace

std::unique_ptr<UdpPeerChannel> UdpPeerChannel::open(const Ipv4Endpoint& local, bool sharedPort,
                                                     const Ipv4Endpoint& peer) {
    // The socket's default receive buffer holds hundreds of answers: a
    // device has one request out at a time.
    const int socket = boundUdpSocket(local, sharedPort, 0);
    if (socket < 0) {
        throw std::runtime_error("cannot open a socket on " + toString(local) + " for " + toString(peer) +
                                 ": " + systemText(errno));
    }
    const sockaddr_in to = toSockaddr(peer);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        const int error = errno;
        close(socket);
        throw std::runtime_error("cannot connect a socket to " + toString(peer) + ": " + systemText(error));
    }
    return std::make_unique<UdpPeerChannel>(socket);
}

UdpPeerChannel::UdpPeerChannel(int socket) : socket_(socket), local_(localEndpointOf(socket)) {}

UdpPeerChannel::~UdpPeerChannel() {
    close(socket_);
}

SendResult UdpPeerChannel::send(bacnet::ConstBytes datagram) {
    const ssize_t sent = ::send(socket_, datagram.data, datagram.size, MSG_NOSIGNAL);
    if (sent < 0) {
        return SendResult{systemText(errno)};
    }
    // A datagram socket sends all or nothing, so this is not expected; but a
    // part of a request is no request.
    if (sent != static_cast<ssize_t>(datagram.size)) {
        return SendResult{"datagram sent in part"};
    }
    return SendResult{};
}

ChannelReceipt UdpPeerChannel::receive(bacnet::MutableBytes buffer,
                                       std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (cancelled_) {
            return ChannelReceipt::cancelled();
        }
        const auto remaining =
            std::chrono::ceil<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        // Past the deadline, one look at what came before it.
        const int flags = remaining.count() > 0 ? 0 : MSG_DONTWAIT;
        if (flags == 0 && !setReceiveTimeout(remaining)) {
            return ChannelReceipt::failed(systemText(errno));
        }
        const ssize_t got = ::recv(socket_, buffer.data, buffer.capacity, flags);
        const int error = errno;
        // A receive woken by cancel() returns nothing, or a datagram that
        // was queued: the cancel wins either way.
        if (cancelled_) {
            return ChannelReceipt::cancelled();
        }
        if (got >= 0) {
            return ChannelReceipt::datagram(std::min(static_cast<std::size_t>(got), buffer.capacity));
        }
        if (error == EINTR) {
            continue;
        }
        if (error == EAGAIN || error == EWOULDBLOCK) {
            if (flags != 0) {
                return ChannelReceipt::timedOut();
            }
            continue;
        }
        // A port unreachable from the equipment's address comes back as a
        // refused connection; it is read once, and the socket works on.
        return ChannelReceipt::failed(systemText(error));
    }
}

void UdpPeerChannel::cancel() {
    cancelled_ = true;
    shutdown(socket_, SHUT_RD);
}

bool UdpPeerChannel::setReceiveTimeout(std::chrono::microseconds wait) {
    if (receiveTimeout_.count() != 0 && std::abs((wait - receiveTimeout_).count()) <= kTimeoutSlack.count()) {
        return true;
    }
    timeval timeout{};
    timeout.tv_sec = static_cast<time_t>(wait.count() / 1000000);
    timeout.tv_usec = static_cast<suseconds_t>(wait.count() % 1000000);
    if (setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0) {
        return false;
    }
    receiveTimeout_ = wait;
    return true;
}

}  // namespace standin
