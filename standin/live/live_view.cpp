/*
 * Ties together the asset table, the latency record, the routes that read both and the server
 * whose callbacks reach them. Those callbacks need the routes and the latency record, so the
 * server is made last and destroyed first.
 */
#include "standin/live/live_view.h"

#include "standin/live/http_server.h"
#include "standin/live/live_routes.h"
#include "standin/live/page_assets.h"
#include "standin/live/request_latency.h"

namespace standin {

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

}  // namespace

LiveView::LiveView(const Ipv4Endpoint& bind, const HostNames& names, const LiveSource& source,
                   const std::string& chartDirectory, const HttpLimits& limits)
    : bind_(bind),
      assets_(std::make_unique<PageAssets>(chartDirectory)),
      latency_(std::make_unique<RequestLatency>()),
      routes_(std::make_unique<LiveRoutes>(source, *assets_, *latency_)) {
    server_ = std::make_unique<HttpServer>(
        bind, names, limits, [this](const HttpRequest& request) { return routes_->reply(request); },
        [this](const char* route, double seconds) { latency_->record(route, seconds); });
    // url() prints the port the server reports, not the one asked for.
    bind_.port = server_->port();
}

// The server goes first: its thread uses everything else.
LiveView::~LiveView() {
    server_.reset();
}

std::string LiveView::url() const {
    // A view bound to every interface is reached here through loopback.
    Ipv4Endpoint reachable = bind_;
    if (reachable.address == 0) {
        reachable.address = kLoopback;
    }
    return "http://" + toString(reachable) + "/";
}

bool LiveView::hasChartLibrary() const {
    return assets_->hasChartLibrary();
}

std::optional<Ipv4Endpoint> parseHttpBind(const std::string& text) {
    const bool portOnly = text.find(':') == std::string::npos;
    return parseIpv4Endpoint(portOnly ? "127.0.0.1:" + text : text, 0);
}

}  // namespace standin
