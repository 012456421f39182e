// The live view's routes, read-only:
//
//   /                               the page of every device
//   /device/N                       one device's page; a 404 page in words
//                                   for a data id the configuration lacks
//   /assets/NAME                    the pages' scripts, styles, chart library
//   /api/devices                    every device's status (JSON)
//   /api/devices/N                  one device's status, latest record, events
//   /api/devices/N/history?since=TIME&until=TIME
//                                   its saved rows, TIME local YYYY-MM-DDTHH:MM:SS
//   /metrics                        the Prometheus text format
//
// Anything else is 404. The target has passed the request gate.
#pragma once

#include "standin/live/http_server.h"
#include "standin/live/live_source.h"
#include "standin/live/page_assets.h"
#include "standin/live/request_latency.h"

namespace standin {

class LiveRoutes {
public:
    // Rows one history answer holds at most: a day of one device's rounds
    // at a 5 s cycle, and then some.
    static constexpr std::size_t kHistoryRowLimit = 20000;

    LiveRoutes(const LiveSource& source, const PageAssets& assets, const RequestLatency& latency)
        : source_(source), assets_(assets), latency_(latency) {}

    HttpReply reply(const HttpRequest& request) const;

private:
    HttpReply deviceRoute(std::string_view rest, std::string_view query) const;

    const LiveSource& source_;
    const PageAssets& assets_;
    const RequestLatency& latency_;
};

}  // namespace standin
