// The physical limit of a pass on this machine: two minimal UDP sockets on
// loopback, in two processes as the host and the equipment are, trading
// datagrams of a pass's sizes with blocking calls and no other work.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>

#include "bench/wire/pass_datagrams.h"

namespace bench {

// A forked process that answers the k-th datagram it receives with the
// pass's answer k (modulo the pass), and ends with the driver.
class BareUdpResponder {
public:
    explicit BareUdpResponder(const PassDatagrams& pass);
    ~BareUdpResponder();

    BareUdpResponder(const BareUdpResponder&) = delete;
    BareUdpResponder& operator=(const BareUdpResponder&) = delete;

    std::uint16_t port() const { return port_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

// A blocking UDP socket connected to one loopback port.
class BlockingUdpSocket {
public:
    explicit BlockingUdpSocket(std::uint16_t peerPort);
    ~BlockingUdpSocket();

    BlockingUdpSocket(const BlockingUdpSocket&) = delete;
    BlockingUdpSocket& operator=(const BlockingUdpSocket&) = delete;

    // Sends `request`, waits for one datagram; false on an error or after
    // a second without an answer.
    bool roundTrip(const Datagram& request);

    // The port the system gave this socket.
    std::uint16_t localPort() const;

private:
    int fd_ = -1;
};

// One pass: every request of `pass` in turn, each waiting for its answer.
// The pass's duration, or nothing when an answer did not come.
std::optional<std::chrono::nanoseconds> timeBarePass(BlockingUdpSocket& socket, const PassDatagrams& pass);

}  // namespace bench
