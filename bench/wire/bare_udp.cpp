/*
 * Times UDP round trips on loopback with as little work around them as possible. The responder
 * binds a socket and forks a child that answers from it, while the parent keeps only the port and
 * pid. A BlockingUdpSocket connected to that port then sends one request at a time, and
 * timeBarePass clocks a whole pass of them.
 */
#include "bench/wire/bare_udp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace bench {

namespace {

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Port 0 lets the system choose a free port; localPort reads back which one it was.
int boundLoopbackSocket() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(0);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error(std::string("bare UDP socket: ") + std::strerror(errno));
    }
    return fd;
}

std::uint16_t localPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

[[noreturn]] void answerForever(int fd, const PassDatagrams& pass) {
    std::array<std::uint8_t, 2048> buffer{};
    // k counts datagrams received, whatever they hold: with 23 answers, the 24th datagram gets
    // answer 0 again.
    for (std::size_t k = 0;; k = (k + 1) % pass.answers.size()) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got =
            recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < 0) {
            // _exit, because the forked child must not run the parent's exit handlers or flush its
            // copied stream buffers.
            _exit(1);
        }
        const Datagram& answer = pass.answers[k];
        sendto(fd, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&from), fromLength);
    }
}

}  // namespace

BareUdpResponder::BareUdpResponder(const PassDatagrams& pass) {
    // Bound before the fork, so the parent knows the port and a request sent before the child
    // first reads waits in the socket's queue.
    const int fd = boundLoopbackSocket();
    port_ = localPort(fd);
    pid_ = fork();
    if (pid_ < 0) {
        close(fd);
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        answerForever(fd, pass);
    }
    close(fd);
}

BareUdpResponder::~BareUdpResponder() {
    kill(pid_, SIGKILL);
    int status = 0;
    // Reaps the killed child, which would otherwise stay a zombie.
    waitpid(pid_, &status, 0);
}

BlockingUdpSocket::BlockingUdpSocket(std::uint16_t peerPort) : fd_(boundLoopbackSocket()) {
    const sockaddr_in peer = loopback(peerPort);
    const timeval oneSecond{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &oneSecond, sizeof oneSecond);
    // Once connected, the socket takes datagrams from this peer only, and send and recv need no
    // address.
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        throw std::runtime_error(std::string("bare UDP connect: ") + std::strerror(errno));
    }
}

BlockingUdpSocket::~BlockingUdpSocket() {
    close(fd_);
}

bool BlockingUdpSocket::roundTrip(const Datagram& request) {
    std::array<std::uint8_t, 2048> answer{};
    return send(fd_, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size()) &&
           recv(fd_, answer.data(), answer.size(), 0) > 0;
}

std::uint16_t BlockingUdpSocket::localPort() const {
    // Qualified, because the member's own name hides the free function here.
    return bench::localPort(fd_);
}

std::optional<std::chrono::nanoseconds> timeBarePass(BlockingUdpSocket& socket, const PassDatagrams& pass) {
    const auto start = std::chrono::steady_clock::now();
    for (const Datagram& request : pass.requests) {
        if (!socket.roundTrip(request)) {
            return std::nullopt;
        }
    }
    return std::chrono::steady_clock::now() - start;
}

}  // namespace bench
