// A test's client of the live view over loopback: one connection, the bytes
// it sends, everything the server answers until it closes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace testing_support {

class Connection {
public:
    // From `from`, another loopback address standing for another client.
    explicit Connection(std::uint16_t port, std::uint32_t from = INADDR_LOOPBACK) { connect(port, from); }
    // Its socket only, to connect later.
    Connection() = default;

    bool connect(std::uint16_t port, std::uint32_t from = INADDR_LOOPBACK) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        source.sin_addr.s_addr = htonl(from);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) == 0 &&
                     ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        return connected_;
    }
    ~Connection() { close(fd_); }

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool connected() const { return connected_; }

    // Whether the server sends something within `limit`; nothing is read.
    bool sendsWithin(std::chrono::milliseconds limit) {
        pollfd ready{fd_, POLLIN, 0};
        return poll(&ready, 1, static_cast<int>(limit.count())) == 1;
    }

    // Whether the server has closed its side by now, without waiting.
    bool closedByServer() {
        pollfd ready{fd_, POLLIN, 0};
        char byte;
        return poll(&ready, 1, 0) == 1 && recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
    }

    // False once the server has closed its side.
    bool send(const std::string& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    // Everything the server sends until it closes or `limit` passes.
    std::string readUntilClosed(std::chrono::milliseconds limit, bool* closed = nullptr) {
        std::string text;
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd ready{fd_, POLLIN, 0};
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                if (closed != nullptr) {
                    *closed = false;
                }
                return text;
            }
            char buffer[4096];
            const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0) {
                if (closed != nullptr) {
                    *closed = true;
                }
                return text;
            }
            text.append(buffer, static_cast<std::size_t>(got));
        }
    }

private:
    int fd_ = socket(AF_INET, SOCK_STREAM, 0);
    bool connected_ = false;
};

inline std::string statusLine(const std::string& answer) {
    return answer.substr(0, answer.find("\r\n"));
}

// A GET of `target` over a connection of its own, as a scraper makes it:
// the whole answer, empty when the connection was refused or reset.
inline std::string getOnce(std::uint16_t port, const std::string& target, std::chrono::milliseconds limit) {
    Connection client(port);
    if (!client.connected() || !client.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                            std::to_string(port) + "\r\nConnection: close\r\n\r\n")) {
        return "";
    }
    return client.readUntilClosed(limit);
}

}  // namespace testing_support
