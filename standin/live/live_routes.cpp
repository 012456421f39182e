/*
 * Maps a request's path to a page, an asset, a JSON answer or the metrics, and gives a plain-text
 * 404 for whatever matches none. The target is split at its first '?'; the path picks the route
 * and the query is read for the history alone. Data ids are parsed strictly and looked up in the
 * source before a device page or its history is served. It runs as the server's handler on the one
 * thread that serves every connection, so a slow call to the source holds up all of them.
 */
#include "standin/live/live_routes.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include "standin/live/live_json.h"
#include "standin/live/metrics_text.h"
#include "standin/live/query_text.h"
#include "standin/time/local_time.h"

namespace standin {
namespace {

// `route` is kept as a pointer and read again once the answer has been written, after the reply
// itself is gone, so callers pass string literals.
HttpReply textReply(unsigned status, const char* route, std::string text) {
    HttpReply reply;
    reply.status = status;
    reply.route = route;
    reply.contentType = "text/plain; charset=utf-8";
    reply.body = std::move(text) + "\n";
    return reply;
}

HttpReply notFound() {
    return textReply(404, "not-found", "404 Not Found");
}

// The status stays at HttpReply's default of 200.
HttpReply jsonReply(const char* route, std::string body) {
    HttpReply reply;
    reply.route = route;
    reply.contentType = "application/json";
    reply.body = std::move(body);
    return reply;
}

HttpReply assetReply(const char* route, const PageAsset* asset) {
    if (asset == nullptr) {
        return notFound();
    }
    HttpReply reply;
    reply.route = route;
    reply.contentType = asset->contentType;
    reply.body = asset->body;
    return reply;
}

// The page of a data id the host's configuration does not hold (a reload
// took it out, or it never was there): a 404 that says so in words and
// leads back to every device. The id is digits only, so it goes into the
// markup as it is.
HttpReply noSuchDevicePage(const PageAsset* page, std::uint32_t dataId) {
    // The body is a copy of the asset, so filling in the id leaves the stored page as it was.
    // Without a page this is already the plain 404, which holds no placeholder and passes through
    // the loop unchanged.
    HttpReply reply = assetReply("not-found", page);
    reply.status = 404;
    const std::string placeholder = "{{dataId}}";
    const std::string id = std::to_string(dataId);
    for (std::size_t at = reply.body.find(placeholder); at != std::string::npos;
         at = reply.body.find(placeholder, at + id.size())) {
        // The search resumes after the id just written: for 300, ten characters become three and
        // the next search starts at `at` + 3.
        reply.body.replace(at, placeholder.size(), id);
    }
    return reply;
}

// A data id as the routes write it: decimal digits, no sign, no leading
// zero, at most 4294967295.
std::optional<std::uint32_t> dataIdOf(std::string_view text) {
    std::uint32_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so "12x" is caught by the end
    // pointer, and 4294967296 by the error code. "0" passes but "007" does not, which leaves each
    // id a single spelling.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() ||
        (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    return value;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    // substr clamps to the text's length, so a text shorter than the prefix compares unequal
    // instead of reading past its end.
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

HttpReply LiveRoutes::reply(const HttpRequest& request) const {
    const std::string_view target = request.target;
    const std::size_t queryAt = target.find('?');
    // Without a '?' `queryAt` is npos and substr takes the whole target.
    const std::string_view path = target.substr(0, queryAt);
    const std::string_view query =
        queryAt == std::string_view::npos ? std::string_view() : target.substr(queryAt + 1);

    if (path == "/") {
        return assetReply("page", assets_.find("index.html"));
    }
    if (startsWith(path, "/device/")) {
        // 8 is the length of "/device/", as 13 is that of "/api/devices/" below; change a prefix
        // and its number together. What follows must be the id alone, so "/device/300/" is a 404.
        const std::optional<std::uint32_t> dataId = dataIdOf(path.substr(8));
        if (!dataId) {
            return notFound();
        }
        if (!source_.device(*dataId)) {
            return noSuchDevicePage(assets_.find("no-such-device.html"), *dataId);
        }
        return assetReply("device-page", assets_.find("device.html"));
    }
    if (startsWith(path, "/assets/")) {
        const std::string_view name = path.substr(8);
        // The pages themselves have their own routes.
        if (name.find(".html") != std::string_view::npos) {
            // Otherwise device.html could be fetched without the check that the device exists, and
            // the missing-device page with its placeholder unfilled and status 200.
            return notFound();
        }
        return assetReply("asset", assets_.find(name));
    }
    if (path == "/api/devices") {
        return jsonReply("devices", devicesJson(source_.devices()));
    }
    if (startsWith(path, "/api/devices/")) {
        return deviceRoute(path.substr(13), query);
    }
    if (path == "/metrics") {
        // The figures are gathered afresh for each request. The latency snapshot cannot include
        // this request, whose time is reported after its answer is written.
        MetricsInput input{source_.deviceCounts(), source_.figures(), latency_.snapshot(),
                           readProcessFigures()};
        HttpReply reply;
        reply.route = "metrics";
        reply.contentType = kMetricsContentType;
        reply.body = metricsText(input);
        return reply;
    }
    return notFound();
}

HttpReply LiveRoutes::deviceRoute(std::string_view rest, std::string_view query) const {
    const std::size_t slash = rest.find('/');
    // For "300/history" `slash` is 3 and the id is "300"; without a slash it is the whole rest.
    const std::optional<std::uint32_t> dataId = dataIdOf(rest.substr(0, slash));
    if (!dataId) {
        return notFound();
    }
    if (slash == std::string_view::npos) {
        const std::optional<DeviceDetail> detail = source_.device(*dataId);
        return detail ? jsonReply("device", deviceJson(*detail)) : notFound();
    }
    // The device is checked before the bounds, so an unknown device gives 404 even when its times
    // are malformed. A bare trailing slash, as in "300/", is refused here too.
    if (rest.substr(slash) != "/history" || !source_.device(*dataId)) {
        return notFound();
    }
    std::optional<UnixSeconds> bounds[2];
    const char* names[2] = {"since", "until"};
    for (int i = 0; i < 2; ++i) {
        const std::optional<std::string> value = queryValue(query, names[i]);
        // A bound that is absent or empty ("since=") stays unset, leaving that side of the range
        // open; text that is not a time is answered with 400, `since` being reported first.
        if (value && !value->empty()) {
            bounds[i] = instantOf(*value);
            if (!bounds[i]) {
                return textReply(400, "history",
                                 std::string("400 Bad Request: ") + names[i] + " is not " + kTimeForm);
            }
        }
    }
    // One row past the limit is asked for, to learn whether more exist without counting them:
    // getting limit + 1 rows sets `more`, and the extra row is then dropped.
    std::vector<HistoryRow> rows = source_.history(*dataId, bounds[0], bounds[1], kHistoryRowLimit + 1);
    const bool more = rows.size() > kHistoryRowLimit;
    // The min matters for short results, which a plain resize to the limit would pad with empty
    // rows.
    rows.resize(std::min(rows.size(), kHistoryRowLimit));
    return jsonReply("history", historyJson(*dataId, rows, more));
}

}  // namespace standin
