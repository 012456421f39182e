// The socket calls that the host's port and the devices' sockets share.
#pragma once

#include <netinet/in.h>

#include "standin/bacnet/client/ipv4_endpoint.h"

namespace standin {

sockaddr_in toSockaddr(const Ipv4Endpoint& endpoint);

// A UDP socket bound to `bind` (SO_REUSEPORT when `sharedPort`, a receive
// buffer of `receiveBufferBytes` unless 0), or -1 with errno set.
int boundUdpSocket(const Ipv4Endpoint& bind, bool sharedPort, int receiveBufferBytes);

// The address and port a socket is bound to.
Ipv4Endpoint localEndpointOf(int socket);

}  // namespace standin
