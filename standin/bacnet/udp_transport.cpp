#include "standin/bacnet/udp_transport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include <boost/system/system_error.hpp>

namespace standin {

namespace {

boost::asio::ip::udp::endpoint toAsio(const Ipv4Endpoint& endpoint) {
    return {boost::asio::ip::address_v4(endpoint.address), endpoint.port};
}

constexpr int ReceiveBufferBytes = 4 * 1024 * 1024;

timespec toTimespec(std::chrono::nanoseconds left) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    return timespec{static_cast<time_t>(seconds.count()), static_cast<long>((left - seconds).count())};
}

}  // namespace

UdpTransport::UdpTransport(const Ipv4Endpoint& bind) : socket_(io_) {
    try {
        socket_.open(boost::asio::ip::udp::v4());
        // Who-Is and I-Am may go to the broadcast address.
        socket_.set_option(boost::asio::socket_base::broadcast(true));
        // Every device of the host answers through this one socket, and
        // devices polled in step send their requests together: a burst of
        // answers must wait in the kernel, not be dropped (each drop costs
        // a device its pass). The kernel caps the size at its rmem_max.
        socket_.set_option(boost::asio::socket_base::receive_buffer_size(ReceiveBufferBytes));
        socket_.bind(toAsio(bind));
        const auto local = socket_.local_endpoint();
        local_ = Ipv4Endpoint{local.address().to_v4().to_uint(), local.port()};
    } catch (const boost::system::system_error& error) {
        throw std::runtime_error("cannot bind the BACnet/IP socket to " + toString(bind) + ": " + error.what());
    }
    interruptFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (interruptFd_ < 0) {
        throw std::runtime_error(std::string("cannot create the BACnet/IP socket's wake-up event: ") +
                                 std::strerror(errno));
    }
}

UdpTransport::~UdpTransport() { close(interruptFd_); }

std::optional<ReceivedDatagram> UdpTransport::receive(bacnet::MutableBytes buffer,
                                                      std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // A wait in the future is for a datagram not yet in (the caller has
        // looked with a deadline passed), so it starts with the poll.
        const bool mayWait = std::chrono::steady_clock::now() < deadline;
        if (mayWait && !awaitReadable(deadline)) return std::nullopt;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got = recvfrom(socket_.native_handle(), buffer.data, buffer.capacity, MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got >= 0) {
            if (from.sin_family != AF_INET) continue;
            return ReceivedDatagram{Ipv4Endpoint{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)},
                                    static_cast<std::size_t>(got)};
        }
        // Nothing in (another reader may have taken it), or an error that
        // belongs to one datagram or to an earlier send (an ICMP port
        // unreachable comes back as a refused receive) and is cleared by
        // being reported: reading goes on while the deadline allows.
        if (!mayWait) return std::nullopt;
    }
}

bool UdpTransport::awaitReadable(std::chrono::steady_clock::time_point deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return false;
    pollfd watched[] = {{socket_.native_handle(), POLLIN, 0}, {interruptFd_, POLLIN, 0}};
    const timespec timeout = toTimespec(left);
    const int ready = ppoll(watched, 2, &timeout, nullptr);
    if (ready < 0) return errno == EINTR;
    if ((watched[1].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t cleared = read(interruptFd_, &count, sizeof count);
        return false;
    }
    return ready > 0;
}

void UdpTransport::interrupt() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(interruptFd_, &one, sizeof one);
}

bool UdpTransport::send(const Ipv4Endpoint& to, bacnet::ConstBytes datagram) {
    // Straight to the kernel, without a lock: every device of the host
    // sends through this socket, and the kernel keeps each datagram whole.
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_addr.s_addr = htonl(to.address);
    destination.sin_port = htons(to.port);
    const ssize_t sent = sendto(socket_.native_handle(), datagram.data, datagram.size, MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
    return sent == static_cast<ssize_t>(datagram.size);
}

}  // namespace standin
