// Bytes as a client might send them to the live view: the input goes
// through the server's request parser with its bounds (fed in pieces, as a
// socket delivers them), the request gate (for a view at 127.0.0.1:18080
// that answers to "view.site.example" too), and, when admitted, the routes
// over a small host of one device.
//
// Refusals, parse errors and 404s are expected outcomes. A crash, a
// sanitizer report, an answer the gate should have stopped (a target with
// "..", a method other than GET or HEAD) or a status other than the routes'
// own is a finding. A query may hold "..": it names no file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/buffer.hpp>

#include "fuzz/fuzz_check.h"
#include "standin/live/live_routes.h"
#include "standin/live/request_gate.h"

namespace {

using namespace standin;

class OneDeviceSource : public LiveSource {
public:
    OneDeviceSource() {
        status_.dataId = 300;
        status_.address = "127.0.0.1:47808";
        status_.state = "online";
        status_.rounds = 2;
        status_.failedByCause = {{"time-out", 1}};
        record_.assign(46, 0);
        record_[0] = 0x2C;
        record_[1] = 0x01;
    }

    std::vector<DeviceStatus> devices() const override { return {status_}; }
    std::vector<DeviceStatus> deviceCounts() const override { return {status_}; }
    std::optional<DeviceDetail> device(std::uint32_t dataId) const override {
        if (dataId != status_.dataId) {
            return std::nullopt;
        }
        DeviceDetail detail;
        detail.status = status_;
        detail.latestRecord = record_;
        detail.recentEvents = {"{\"name\":\"Reset\"}"};
        return detail;
    }
    std::vector<HistoryRow> history(std::uint32_t, std::optional<UnixSeconds>, std::optional<UnixSeconds>,
                                    std::size_t limit) const override {
        std::vector<HistoryRow> rows{HistoryRow{1, 300, "2026-12-21T09:00:05+00:00", record_},
                                     HistoryRow{2, 300, "2026-12-21T09:00:10+00:00", {1, 2, 3}}};
        rows.resize(std::min(rows.size(), limit));
        return rows;
    }
    HostFigures figures() const override {
        HostFigures figures;
        figures.historyRowsSaved = 2;
        return figures;
    }

private:
    DeviceStatus status_;
    std::vector<std::uint8_t> record_;
};

const HttpLimits kLimits;
const AcceptedHosts kHosts({0x7F000001, 18080}, HostNames{{"view.site.example"}, ""});

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const OneDeviceSource source;
    static const PageAssets assets("/nonexistent");
    static const RequestLatency latency;
    static const LiveRoutes routes(source, assets, latency);

    if (size == 0) {
        return -1;
    }
    // The first byte sets the size of the pieces the parser gets.
    const std::size_t piece = 1 + data[0] % 64;
    RequestParser parser;
    limitParser(parser, kLimits);
    boost::beast::error_code error;
    std::size_t offset = 1;
    std::string pending;
    while (offset < size && !parser.is_header_done()) {
        const std::size_t take = std::min(piece, size - offset);
        pending.append(reinterpret_cast<const char*>(data + offset), take);
        offset += take;
        const std::size_t used = parser.put(boost::asio::buffer(pending), error);
        pending.erase(0, used);
        if (error == boost::beast::http::error::need_more) {
            error = {};
            continue;
        }
        if (error) {
            break;
        }
    }
    if (error) {
        static_cast<void>(refusalOfParseError(error));
        return 0;
    }
    if (!parser.is_header_done()) {
        return 0;
    }
    const auto& header = parser.get();
    if (refusalOf(header, !parser.is_done(), kLimits, kHosts)) {
        return 0;
    }
    const std::string target(header.target());
    fuzzing::require(target.substr(0, target.find('?')).find("..") == std::string::npos,
                     "no path with .. passes the gate");
    fuzzing::require(
        header.method() == boost::beast::http::verb::get || header.method() == boost::beast::http::verb::head,
        "only GET and HEAD pass the gate");
    const HttpReply reply =
        routes.reply(HttpRequest{header.method() == boost::beast::http::verb::head, target});
    fuzzing::require(reply.status == 200 || reply.status == 400 || reply.status == 404,
                     "the routes answer 200, 400 or 404");
    return 0;
}
