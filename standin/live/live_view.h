// The host's live view: its routes served on a thread of its own, from
// what a LiveSource copies out for each request.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "standin/bacnet/client/ipv4_endpoint.h"
#include "standin/live/accepted_hosts.h"
#include "standin/live/http_limits.h"
#include "standin/live/live_source.h"

namespace standin {

class HttpServer;
class LiveRoutes;
class PageAssets;
class RequestLatency;

class LiveView {
public:
    // Listens on `bind` before it returns (throws std::runtime_error when
    // it cannot), answering to its address and `names`. `source` must
    // outlive the view.
    LiveView(const Ipv4Endpoint& bind, const HostNames& names, const LiveSource& source,
             const std::string& chartDirectory, const HttpLimits& limits = HttpLimits());
    ~LiveView();

    // "http://127.0.0.1:PORT/", with the port bound.
    std::string url() const;
    bool hasChartLibrary() const;

private:
    Ipv4Endpoint bind_;
    std::unique_ptr<PageAssets> assets_;
    std::unique_ptr<RequestLatency> latency_;
    std::unique_ptr<LiveRoutes> routes_;
    std::unique_ptr<HttpServer> server_;
};

// "PORT" or "IPv4:PORT" as --http takes it: a bare port binds 127.0.0.1.
std::optional<Ipv4Endpoint> parseHttpBind(const std::string& text);

}  // namespace standin
