// The live view's routes over a source the test fills: which target gets
// what, the JSON they answer, and the texts from outside kept as data.
#include <fstream>
#include <memory>

#include <gtest/gtest.h>
#include <json/json.h>

#include "standin/live/live_routes.h"
#include "standin/live/live_view.h"
#include "standin/live/query_text.h"
#include "standin/live/request_gate.h"
#include "standin/os/temporary_directory.h"
#include "tests/live/fake_live_source.h"

namespace standin {
namespace {

// Parses an answer's body. Text that is not JSON fails the test with the parser's errors and the
// text itself, but the caller goes on with whatever value was read.
Json::Value parsed(const std::string& text) {
    Json::Value value;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors << "\n"
                                                                                        << text;
    return value;
}

// A record of data id 300: binary inputs alternating from inactive,
// analog inputs 21.5, -4, 0.125 and 1000, time 2026-12-21T09:00:05.
std::vector<std::uint8_t> sampleRecord() {
    // The data id, low byte first: 0x012C is 300.
    std::vector<std::uint8_t> bytes = {0x2C, 0x01, 0x00, 0x00};
    for (int k = 0; k < 19; ++k) {
        bytes.push_back(static_cast<std::uint8_t>(k % 2));
    }
    // The four analog values as the bits of 32-bit floats, pushed low byte first: 21.5 is
    // 0x41AC0000 and goes in as 00 00 AC 41.
    for (const std::uint32_t bits : {0x41AC0000u, 0xC0800000u, 0x3E000000u, 0x447A0000u}) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
        }
    }
    // The year comes low byte first, 0x07EA being 2026, and then month, day, hour, minute and
    // second take one byte each. The record is 4 + 19 + 16 + 7 = 46 bytes long.
    for (const std::uint8_t byte : {0xEA, 0x07, 12, 21, 9, 0, 5}) {
        bytes.push_back(byte);
    }
    return bytes;
}

// Runs the routes over three devices, without a server or a socket. 300 is online with labels, a
// posted record and an event; 301 is offline with a record from its history; 302 has no record and
// no events. The list of statuses holds only the first two.
class LiveRoutesTest : public ::testing::Test {
protected:
    LiveRoutesTest() {
        DeviceStatus online;
        online.dataId = 300;
        online.address = "127.0.0.1:47808";
        online.state = "online";
        online.lastRound = "2026-12-21T09:00:05";
        online.rounds = 12;
        online.recentPasses = 100;
        online.recentPassesCompleted = 97;
        auto labels = std::make_shared<DeviceLabels>();
        // The quotes and angle brackets are there to show that a configured name comes through the
        // JSON unchanged.
        labels->name = "AHU <north> \"1\"";
        // The second point has no units, so tests can tell units that are not set from units that
        // are.
        labels->points = {{"ai3000244", {"Supply air", "degrees-celsius"}},
                          {"bi3000253", {"Fan & filter", std::nullopt}}};
        online.labels = labels;
        DeviceStatus offline;
        offline.dataId = 301;
        // Markup in a field that comes from outside, for the test that no raw angle bracket
        // reaches the body.
        offline.address = "<script>alert(1)</script>";
        offline.state = "offline";
        offline.lastCause = "error object/unknown-object at analog-input 3000245 \"&\"";
        offline.failedPasses = 3;
        offline.failedByCause = {{"error", 3}};
        source.statuses = {online, offline};
        source.details[300] = DeviceDetail{online,
                                           sampleRecord(),
                                           {R"({"args":{"len":46},"dataId":300,"name":"SaveDeviceHistory"})"},
                                           true,
                                           ""};
        // A host that writes no events, started again: its record is the
        // newest its history held.
        source.details[301] = DeviceDetail{offline, sampleRecord(), {}, false, "2026-12-21T08:59:55"};
        // An empty record with events switched on: the answer must show a null record and an empty
        // list of events, not null for both.
        source.details[302] = DeviceDetail{offline, {}, {}, true, ""};
        source.rows = {HistoryRow{7, 300, "2026-12-21T09:00:06", sampleRecord()}};
    }

    HttpReply get(const std::string& target) { return routes.reply(HttpRequest{false, target}); }

    // A chart library directory with only the script in it.
    static std::string withChartScript(const TemporaryDirectory& directory) {
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before PageAssets gets the directory. No style sheet is written, which is why the
        // table below expects a 404 for it.
        std::ofstream(directory.path() + "/dygraph.min.js") << "var Dygraph = 1;";
        return directory.path();
    }

    // The order of these members matters. The directory must be filled before the assets read it,
    // and source, assets and latency must exist before the routes that use them and outlive them.
    // The constructor's body fills the source only after the routes are built, which works because
    // they ask it anew for each request.
    TemporaryDirectory chartDirectory{"live-routes-test-"};
    testing_support::FakeLiveSource source;
    PageAssets assets{withChartScript(chartDirectory)};
    RequestLatency latency;
    LiveRoutes routes{source, assets, latency};
};

TEST_F(LiveRoutesTest, TargetsGetTheirAnswer) {
    struct Case {
        std::string target;
        unsigned status;
        std::string contentType;
    };
    // Two kinds of 404 are told apart. 4294967295 is the largest 32-bit id, so it is a valid one
    // that is not configured and gets the HTML page. 4294967296 does not fit and 0300 has a
    // leading zero, so neither is an id and both get plain text. In the history queries %2B is a
    // plus sign: an offset of +15:00 is refused and +01:00 is accepted.
    const Case cases[] = {
        {"/", 200, "text/html; charset=utf-8"},
        {"/?anything=1", 200, "text/html; charset=utf-8"},
        {"/device/300", 200, "text/html; charset=utf-8"},
        {"/device/303", 404, "text/html; charset=utf-8"},
        {"/device/4294967295", 404, "text/html; charset=utf-8"},
        {"/device/0300", 404, "text/plain; charset=utf-8"},
        {"/device/4294967296", 404, "text/plain; charset=utf-8"},
        {"/device/", 404, "text/plain; charset=utf-8"},
        {"/assets/devices.js", 200, "text/javascript; charset=utf-8"},
        {"/assets/live.css", 200, "text/css; charset=utf-8"},
        {"/assets/icon.svg", 200, "image/svg+xml"},
        {"/assets/dygraph.min.js", 200, "text/javascript; charset=utf-8"},
        {"/assets/dygraph.min.css", 404, "text/plain; charset=utf-8"},
        {"/assets/index.html", 404, "text/plain; charset=utf-8"},
        {"/assets/", 404, "text/plain; charset=utf-8"},
        {"/api/devices", 200, "application/json"},
        {"/api/devices/300", 200, "application/json"},
        {"/api/devices/303", 404, "text/plain; charset=utf-8"},
        {"/api/devices/300/history", 200, "application/json"},
        {"/api/devices/303/history", 404, "text/plain; charset=utf-8"},
        {"/api/devices/300/records", 404, "text/plain; charset=utf-8"},
        {"/api/devices/300/history?since=yesterday", 400, "text/plain; charset=utf-8"},
        {"/api/devices/300/history?until=2026-13-01T00:00:00", 400, "text/plain; charset=utf-8"},
        {"/api/devices/300/history?since=2026-12-21T09:00:00%2B15:00", 400, "text/plain; charset=utf-8"},
        {"/api/devices/300/history?since=2026-12-21T09:00:00%2B01:00", 200, "application/json"},
        {"/metrics", 200, "text/plain; version=0.0.4; charset=utf-8"},
        {"/index.html", 404, "text/plain; charset=utf-8"},
        {"/etc/passwd", 404, "text/plain; charset=utf-8"},
    };
    for (const Case& c : cases) {
        const HttpReply reply = get(c.target);
        EXPECT_EQ(reply.status, c.status) << c.target;
        EXPECT_EQ(reply.contentType, c.contentType) << c.target;
    }
}

// A removed device's page, opened afresh: a 404 an operator can read,
// naming the data id and leading back to every device, while its JSON
// stays the bare 404 that callers check for.
TEST_F(LiveRoutesTest, APageOfADeviceNotConfiguredSaysSoInWords) {
    const HttpReply page = get("/device/303");
    EXPECT_EQ(page.status, 404u);
    EXPECT_STREQ(page.route, "not-found");
    EXPECT_NE(page.body.find("<title>zevo-host · no device 303</title>"), std::string::npos) << page.body;
    EXPECT_NE(page.body.find("no device with data id 303:"), std::string::npos) << page.body;
    EXPECT_NE(page.body.find("<a href=\"/\">"), std::string::npos) << page.body;
    // A "{{" in the body would be a template placeholder that was not filled in.
    EXPECT_EQ(page.body.find("{{"), std::string::npos) << page.body;

    const HttpReply json = get("/api/devices/303");
    EXPECT_EQ(json.status, 404u);
    EXPECT_EQ(json.body, "404 Not Found\n");
}

TEST_F(LiveRoutesTest, DevicesListEveryStatus) {
    const Json::Value devices = parsed(get("/api/devices").body);
    // Two and not three: 302 has details but is not among the statuses.
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]["dataId"], 300);
    EXPECT_EQ(devices[0]["state"], "online");
    EXPECT_EQ(devices[0]["lastRound"], "2026-12-21T09:00:05");
    // A cause that was not set is given as null, not as an empty string.
    EXPECT_TRUE(devices[0]["lastCause"].isNull());
    EXPECT_EQ(devices[0]["rounds"], 12);
    EXPECT_EQ(devices[1]["state"], "offline");
    EXPECT_TRUE(devices[1]["lastRound"].isNull());
    EXPECT_EQ(devices[1]["failedPasses"], 3);
    EXPECT_EQ(devices[0]["recentPasses"]["completed"], 97);
    EXPECT_EQ(devices[0]["recentPasses"]["of"], 100);
    // A device without recent passes reports 0 of 0, so whoever turns this into a share has to
    // expect a zero divisor.
    EXPECT_EQ(devices[1]["recentPasses"]["of"], 0);
}

TEST_F(LiveRoutesTest, DevicesCarryTheirConfiguredNamesAndOnlyTheirLabelledPoints) {
    const Json::Value devices = parsed(get("/api/devices").body);
    const Json::Value device = parsed(get("/api/devices/300").body)["device"];
    // The list and the single device must describe it alike, so both go through the same checks.
    for (const Json::Value& named : {devices[0], device}) {
        EXPECT_EQ(named["name"], "AHU <north> \"1\"");
        const Json::Value& points = named["points"];
        EXPECT_EQ(points.getMemberNames(), (std::vector<std::string>{"ai3000244", "bi3000253"}));
        EXPECT_EQ(points["ai3000244"]["name"], "Supply air");
        EXPECT_EQ(points["ai3000244"]["units"], "degrees-celsius");
        EXPECT_EQ(points["bi3000253"]["name"], "Fan & filter");
        // Reading a missing key also gives null, so the check below would pass without the key.
        // This one makes sure that the units are present and null. The name of the second device
        // is checked in the same way.
        ASSERT_TRUE(points["bi3000253"].isMember("units"));
        EXPECT_TRUE(points["bi3000253"]["units"].isNull());
    }
    // Nothing configured: a name of null and no point.
    ASSERT_TRUE(devices[1].isMember("name"));
    EXPECT_TRUE(devices[1]["name"].isNull());
    EXPECT_TRUE(devices[1]["points"].isObject());
    EXPECT_EQ(devices[1]["points"].size(), 0u);
}

TEST_F(LiveRoutesTest, TextsFromOutsideStayDataInTheJson) {
    const std::string body = get("/api/devices").body;
    EXPECT_EQ(body.find('<'), std::string::npos) << body;
    EXPECT_EQ(body.find('&'), std::string::npos) << body;
    const Json::Value devices = parsed(body);
    EXPECT_EQ(devices[1]["address"], "<script>alert(1)</script>");
    EXPECT_EQ(devices[1]["lastCause"], "error object/unknown-object at analog-input 3000245 \"&\"");
}

TEST_F(LiveRoutesTest, DeviceShowsEveryPointByNameAndItsEvents) {
    const Json::Value device = parsed(get("/api/devices/300").body);
    EXPECT_EQ(device["device"]["dataId"], 300);
    EXPECT_EQ(device["record"]["time"], "2026-12-21T09:00:05");
    EXPECT_EQ(device["record"]["from"], "posted");
    // For a posted record the key is left out altogether, not set to null.
    EXPECT_FALSE(device["record"].isMember("savedAt"));
    const Json::Value& points = device["record"]["points"];
    // 19 binary inputs and 4 analog inputs. The binary ones come first, and instances count up
    // within each kind: index 18 is 3000253 + 18 = 3000271, and index 19 starts again at 3000244.
    ASSERT_EQ(points.size(), 23u);
    const auto line = [&points](Json::ArrayIndex i) {
        return points[i]["object"].asString() + " " + points[i]["instance"].asString() + " " +
               points[i]["value"].asString();
    };
    EXPECT_EQ(line(0), "binary-input 3000253 inactive");
    EXPECT_EQ(line(1), "binary-input 3000254 active");
    EXPECT_EQ(line(18), "binary-input 3000271 inactive");
    EXPECT_EQ(line(19), "analog-input 3000244 21.5");
    EXPECT_EQ(line(20), "analog-input 3000245 -4");
    EXPECT_EQ(line(21), "analog-input 3000246 0.125");
    EXPECT_EQ(line(22), "analog-input 3000247 1000");
    ASSERT_EQ(device["events"].size(), 1u);
    EXPECT_EQ(device["events"][0]["name"], "SaveDeviceHistory");

    const Json::Value restarted = parsed(get("/api/devices/301").body);
    EXPECT_EQ(restarted["record"]["from"], "history");
    EXPECT_EQ(restarted["record"]["savedAt"], "2026-12-21T08:59:55");
    EXPECT_EQ(restarted["record"]["points"].size(), 23u);
    // Null means that the host writes no events; the empty array further down means that it does
    // but there are none yet. A page can tell the two apart only if this difference is kept.
    EXPECT_TRUE(restarted["events"].isNull());

    const Json::Value silent = parsed(get("/api/devices/302").body);
    EXPECT_TRUE(silent["record"].isNull());
    EXPECT_TRUE(silent["events"].isArray());
    EXPECT_EQ(silent["events"].size(), 0u);
}

TEST_F(LiveRoutesTest, HistoryAsksTheSourceForTheDecodedRange) {
    // The plus of the offset has to be sent as %2B, because a bare plus in a query is read as a
    // space. 09:00 at +01:00 is 08:00 UTC. The second time leaves out its seconds and ends in Z,
    // and both forms are accepted.
    const Json::Value history = parsed(
        get("/api/devices/300/history?since=2026-12-21T09%3A00%3A00%2B01:00&until=2026-12-21T09:00Z").body);
    EXPECT_EQ(source.lastAsk.dataId, 300u);
    // 2026-12-21T08:00:00Z and an hour later.
    EXPECT_EQ(source.lastAsk.since, std::optional<standin::UnixSeconds>(1797840000));
    EXPECT_EQ(source.lastAsk.until, std::optional<standin::UnixSeconds>(1797843600));
    ASSERT_EQ(history["rows"].size(), 1u);
    const Json::Value& row = history["rows"][0];
    EXPECT_EQ(row["seq"], 7);
    EXPECT_EQ(row["savedAt"], "2026-12-21T09:00:06");
    EXPECT_EQ(row["ai"][0], 21.5);
    EXPECT_FALSE(history["more"].asBool());

    get("/api/devices/300/history");
    // Without a query both ends are open, and the values of the request before are gone from the
    // record of the last ask.
    EXPECT_EQ(source.lastAsk.since, std::nullopt);
    EXPECT_EQ(source.lastAsk.until, std::nullopt);
}

TEST_F(LiveRoutesTest, HistoryPastTheLimitSaysThereIsMore) {
    // The fake cuts its rows to the limit it is asked for and reports no total. The route can know
    // that there is more only by asking for more rows than it returns, so asking for exactly
    // kHistoryRowLimit would make this test fail.
    source.rows.assign(LiveRoutes::kHistoryRowLimit + 5,
                       HistoryRow{1, 300, "2026-12-21T09:00:06", sampleRecord()});
    const Json::Value history = parsed(get("/api/devices/300/history").body);
    EXPECT_EQ(history["rows"].size(), LiveRoutes::kHistoryRowLimit);
    EXPECT_TRUE(history["more"].asBool());
}

TEST(RequestGate, TargetsThatArePlain) {
    // Escapes are accepted in the query but not in the path. Two dots in a row are refused
    // wherever they stand in the path, even inside a name such as /a..b, and a control character
    // is refused in the query as well.
    const std::pair<const char*, bool> cases[] = {
        {"/", true},
        {"/device/300", true},
        {"/assets/dygraph.min.js", true},
        {"/api/devices/300/history?since=2026-12-21T09%3A00%3A00", true},
        {"", false},
        {"*", false},
        {"device/300", false},
        {"http://host/", false},
        {"/assets/../secret", false},
        {"/..", false},
        {"/a..b", false},
        {"/%2e%2e/", false},
        {"/a b", false},
        {"/a\\b", false},
        {"/?q=\x7f", false},
    };
    for (const auto& [target, plain] : cases) {
        EXPECT_EQ(isPlainTarget(target), plain) << target;
    }
}

TEST(QueryText, ValuesAreDecodedOrRefused) {
    EXPECT_EQ(queryValue("since=a%3Ab&until=c", "since"), std::optional<std::string>("a:b"));
    EXPECT_EQ(queryValue("since=a%3Ab&until=c", "until"), std::optional<std::string>("c"));
    EXPECT_EQ(queryValue("x=1&since=a+b", "since"), std::optional<std::string>("a b"));
    // A name without an equals sign is present with an empty value, which differs from a name that
    // is not there.
    EXPECT_EQ(queryValue("since", "since"), std::optional<std::string>(""));
    // The whole name has to match, not just its beginning.
    EXPECT_EQ(queryValue("sinceX=1", "since"), std::nullopt);
    // A cut-off or non-hex escape gives the same nullopt as a missing name, so the caller cannot
    // tell the two apart from this result alone.
    EXPECT_EQ(queryValue("since=%3", "since"), std::nullopt);
    EXPECT_EQ(queryValue("since=%zz", "since"), std::nullopt);
    EXPECT_EQ(queryValue("", "since"), std::nullopt);
}

TEST(HttpBind, BarePortIsLoopback) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"8080", "127.0.0.1:8080"},
        {"0", "127.0.0.1:0"},
        {"0.0.0.0:8080", "0.0.0.0:8080"},
        {"192.168.1.20:80", "192.168.1.20:80"},
        {"localhost:8080", std::nullopt},
        {"70000", std::nullopt},
        {"", std::nullopt},
        {"127.0.0.1", std::nullopt},
    };
    for (const auto& [text, bound] : cases) {
        const std::optional<Ipv4Endpoint> parsed = parseHttpBind(text);
        // Compared as text, so that a failure shows the address and port that were read.
        EXPECT_EQ(parsed ? std::optional<std::string>(toString(*parsed)) : std::nullopt, bound) << text;
    }
}

}  // namespace
}  // namespace standin
