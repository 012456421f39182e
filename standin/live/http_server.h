// The live view's HTTP/1.1 server (Boost.Beast): one thread of its own runs
// every connection, asynchronously, within HttpLimits. It answers GET and
// HEAD for a Host it answers to (accepted_hosts.h) through a handler and
// refuses everything else itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "standin/bacnet/client/ipv4_endpoint.h"
#include "standin/live/accepted_hosts.h"
#include "standin/live/http_limits.h"

namespace standin {

struct HttpRequest {
    bool head = false;  // HEAD: the same answer without its body
    std::string target;
};

struct HttpReply {
    unsigned status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Which route answered: a fixed word, the latency metric's label.
    const char* route = "other";
};

// Called on the server's thread; it must not block on the devices.
using HttpHandler = std::function<HttpReply(const HttpRequest&)>;
// How long a request took from its header's arrival to its answer's last
// byte, with its route.
using HttpTimer = std::function<void(const char* route, double seconds)>;

class HttpServer {
public:
    // Listens on `bind` (port 0: a free one) before it returns, answering
    // to its address and `names`; throws std::runtime_error naming the
    // address when it cannot.
    HttpServer(const Ipv4Endpoint& bind, const HostNames& names, const HttpLimits& limits,
               HttpHandler handler, HttpTimer timer);
    // Closes every connection and ends the thread.
    ~HttpServer();

    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    std::uint16_t port() const;

    // Defined with the connections that use it, in the .cpp file only.
    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace standin
