/*
 * Opens bound IPv4 datagram sockets and converts between the host-order Ipv4Endpoint and the
 * network-order sockaddr_in of the system calls; the caller owns the descriptor it gets.
 */
#include "standin/bacnet/client/udp_socket.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace standin {

namespace {

bool setOption(int socket, int level, int name, int value) {
    return setsockopt(socket, level, name, &value, sizeof value) == 0;
}

}  // namespace

// Port 47808 (0xBAC0) is stored as the octets BA C0 whatever the machine's byte order.
sockaddr_in toSockaddr(const Ipv4Endpoint& endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(endpoint.address);
    address.sin_port = htons(endpoint.port);
    return address;
}

int boundUdpSocket(const Ipv4Endpoint& bind, bool sharedPort, int receiveBufferBytes) {
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        return -1;
    }
    // The chain below stops at the first refusal, leaving that call's errno; SO_REUSEPORT must be
    // set before the bind to share the port.
    const sockaddr_in address = toSockaddr(bind);
    // Who-Is and I-Am may go to the broadcast address.
    const bool ready =
        setOption(socket, SOL_SOCKET, SO_BROADCAST, 1) &&
        (receiveBufferBytes == 0 || setOption(socket, SOL_SOCKET, SO_RCVBUF, receiveBufferBytes)) &&
        (!sharedPort || setOption(socket, SOL_SOCKET, SO_REUSEPORT, 1)) &&
        ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!ready) {
        // close() may overwrite errno, which callers read for the reason.
        const int error = errno;
        close(socket);
        errno = error;
        return -1;
    }
    return socket;
}

// After a bind to port 0, this tells which port the kernel picked.
Ipv4Endpoint localEndpointOf(int socket) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length);
    return Ipv4Endpoint{ntohl(local.sin_addr.s_addr), ntohs(local.sin_port)};
}

}  // namespace standin
