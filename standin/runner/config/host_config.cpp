/*
 * Reads a configuration file into a HostConfig, or throws a ConfigError that points at the fault.
 * loadHostConfig reads the text, parseStrictJson turns it into a JSON tree, and ConfigChecker
 * walks that tree and fills the result. The checker also keeps the original text, because
 * JsonCpp's values carry byte offsets into it: they give the position of a fault and show how a
 * number was written. The first fault ends the reading, so a caller gets a fully checked
 * configuration or none.
 */
#include "standin/runner/config/host_config.h"

#include <charconv>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

#include <json/reader.h>

#include "standin/bacnet/client/ipv4_endpoint.h"
#include "standin/files/named_file.h"
#include "standin/history/connection_uri.h"
#include "standin/history/record_fields.h"
#include "standin/host/apdu_timeout.h"
#include "standin/host/bao_settings_config.h"
#include "standin/live/live_view.h"
#include "standin/runner/config/config_error.h"
#include "standin/runner/config/forwarded_host_name.h"
#include "standin/runner/config/json_text_check.h"

namespace standin {
namespace {

// Stands in for a port left out of a device's address or of "whoIs"; "bind" has to name its port.
constexpr std::uint16_t kBacnetPort = 47808;

// Ten thousand devices with their tables take a few MiB.
constexpr std::size_t kMaxConfigBytes = std::size_t{64} << 20;

// Equipment is one station; a port left out is BACnet/IP's own.
bool isEquipmentAddress(const std::string& text) {
    // Being a well-formed endpoint is not enough, since a broadcast address parses too; the second
    // test asks for a single station.
    const std::optional<Ipv4Endpoint> peer = parseIpv4Endpoint(text, kBacnetPort);
    return peer && isUnicastPeer(*peer);
}

// The host's own socket names its port, 0 for any free one.
std::optional<Ipv4Endpoint> bindEndpoint(const std::string& text) {
    if (text.find(':') == std::string::npos) {
        return std::nullopt;
    }
    return parseIpv4Endpoint(text, 0);
}

// A key that the checker learns to read must be listed here as well: rejectUnknownKeys runs first
// and would refuse it before it is reached.
const std::set<std::string> kHostKeys = {"bind", "devices", "whoIs",    "discoveryTimeoutMs",
                                         "http", "forward", "hostName", "pluginOutput"};
// "name" and "points" are allowed in a device entry but are taken out of its config again once the
// labels have been read.
const std::set<std::string> kDeviceKeys = {"dataId",      "address",  "deviceInstance", "apduTimeoutMs",
                                           "apduRetries", "settings", "levelMap",       "baoSettings",
                                           "valueMap",    "name",     "points"};
const std::set<std::string> kPointLabelKeys = {"name", "units"};
// A label fits a page's column and a metric's label value.
constexpr std::size_t kMaxLabelCharacters = 64;

// Characters, not bytes: a UTF-8 sequence's continuation bytes do not
// start one.
std::size_t characterCount(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text) {
        // The top two bits of a continuation byte are 10, so masking with 0xC0 gives 0x80.
        // Example: "°C" is the bytes C2 B0 43, of which C2 and 43 are counted and B0 is not, which
        // makes 2 characters.
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return count;
}
// The highest instance a device may have: 4194303 is the wildcard.
constexpr std::uint32_t kMaxDeviceInstance = 4194302;

// Reads the number at `at` in `text` and moves past it; 0 when none.
unsigned numberAt(const std::string& text, std::size_t& at) {
    // With no digit at `at`, from_chars leaves the end where it began and `at` does not move. A
    // number too large for unsigned moves `at` past its digits but still gives 0, which the caller
    // treats as an unknown position.
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    at = static_cast<std::size_t>(end - text.data());
    return error == std::errc() ? value : 0;
}

// JsonCpp's CharReader (1.9) tells its errors only as text, the first one
// beginning "* Line N, Column M" and its problem on the next line; the
// problem may quote the input at fault whole (a number token of any
// length), so the quote is cut. Read by hand: a fixed prefix, once.
ConfigError syntaxError(const std::string& fileName, const std::string& errors) {
    static const std::string kLine = "* Line ";
    static const std::string kColumn = ", Column ";
    std::size_t at = kLine.size();
    TextPosition position;
    if (errors.compare(0, kLine.size(), kLine) == 0) {
        position.line = numberAt(errors, at);
        if (errors.compare(at, kColumn.size(), kColumn) == 0) {
            at += kColumn.size();
            position.column = numberAt(errors, at);
        }
    }
    // Skips the line break and the indentation, then takes the rest of that one line. Without a
    // further newline, find returns npos and the length is larger than what is left, so substr
    // stops at the end of the text.
    const std::size_t problemStart = errors.find_first_not_of(" \n", at);
    std::string problem = problemStart == std::string::npos
                              ? ""
                              : errors.substr(problemStart, errors.find('\n', problemStart) - problemStart);
    // "'TOKEN' is not a number.": the token cut, what is wrong with it kept.
    constexpr std::size_t kQuoteLimit = 40;
    // The first and the last quote mark are taken, so a token that itself contains quotes is
    // treated as one. A token of up to 40 bytes stays whole; one of 100 digits is shown as its
    // first 40, an ellipsis and the closing quote with the words after it.
    const std::size_t quoteOpen = problem.find('\'');
    const std::size_t quoteClose = problem.rfind('\'');
    if (quoteOpen != std::string::npos && quoteClose > quoteOpen + 1 + kQuoteLimit) {
        problem = problem.substr(0, quoteOpen + 1 + kQuoteLimit) + "…" + problem.substr(quoteClose);
    }
    // A position is used only when both numbers were found; half of one would send the reader to a
    // wrong place.
    if (position.line == 0 || position.column == 0) {
        return ConfigError(fileName, TextPosition{}, "not valid JSON: " + problem);
    }
    return ConfigError(fileName, position, problem);
}

// Returns the whole tree or throws; a partly parsed tree does not get out.
Json::Value parseStrictJson(const std::string& text, const std::string& fileName) {
    Json::CharReaderBuilder builder;
    // Plain JSON only, and no silently dropped duplicate key or trailing
    // text: a config that means something else than it says is an error.
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    // The reader takes its settings from the builder at this moment, so strict mode has to be set
    // before.
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // Runs before the parser sees the text, so these faults are told in the checker's own words,
    // with the offset turned into a line and column.
    if (const std::optional<JsonTextFault> fault = findJsonTextFault(text)) {
        throw ConfigError(fileName, positionOfOffset(text, fault->offset), fault->problem);
    }
    Json::Value root;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
        throw syntaxError(fileName, errors);
    }
    return root;
}

// Checks a parsed tree against the text it came from and builds the HostConfig. The tree must come
// from exactly this text: fail and isWholeNumber use the values' byte offsets to index into it,
// and another text would give wrong positions and wrong verdicts on numbers. Both strings are held
// by reference and must outlive the checker.
class ConfigChecker {
public:
    ConfigChecker(const std::string& text, const std::string& fileName) : text_(text), fileName_(fileName) {}

    HostConfig check(const Json::Value& root) const {
        // First of all, so that the checks below, and the messages they make, handle texts and
        // keys without an embedded NUL.
        rejectNulCharacters(root);
        // JsonCpp's lookups by key throw an error of their own on a value that is not an object,
        // so the type is settled before the first isMember.
        if (!root.isObject()) {
            fail(root, "expected an object with a \"devices\" array");
        }
        rejectUnknownKeys(root, kHostKeys, "");
        HostConfig config;
        if (root.isMember("bind")) {
            config.bind = bindAddress(root["bind"]);
        }
        if (root.isMember("whoIs")) {
            const Json::Value& whoIs = root["whoIs"];
            // A value that is not a string becomes an empty optional, so a wrong type and a wrong
            // address share one message. Port 0 is refused here although "bind" allows it, since a
            // request has to be sent to a definite port.
            const std::optional<Ipv4Endpoint> to =
                whoIs.isString() ? parseIpv4Endpoint(whoIs.asString(), kBacnetPort) : std::nullopt;
            if (!to || to->port == 0) {
                fail(whoIs, "whoIs: expected \"IPv4[:PORT]\", e.g. \"192.168.1.255\"");
            }
            config.whoIs = *to;
        }
        if (root.isMember("discoveryTimeoutMs")) {
            const Json::Value& timeout = root["discoveryTimeoutMs"];
            // isWholeNumber comes first because asUInt throws on a value it cannot convert; the
            // short circuit keeps such a value from reaching it. The same order is used for the
            // other numbers.
            if (!isWholeNumber(timeout) || timeout.asUInt() == 0) {
                fail(timeout, "discoveryTimeoutMs: expected a positive whole number of milliseconds");
            }
            config.discoveryTimeout = std::chrono::milliseconds(timeout.asUInt());
        }
        readRunOptions(root, config);
        // `root` is const, so looking up a missing key gives a null value and adds nothing. The
        // null is not an array and fails the next test.
        const Json::Value& devices = root["devices"];
        if (!devices.isArray()) {
            // A missing key has no place in the text, so the fault then points at the whole
            // object. An empty array is accepted and gives a configuration without devices.
            fail(root.isMember("devices") ? devices : root, "devices: expected an array of devices");
        }
        // Remembers which entry first used each data id, because a reload tells devices apart by
        // it. Example: if devices[0] and devices[3] both give 7, the message is
        // "devices[3].dataId: 7 is already the data id of devices[0]".
        std::map<std::uint32_t, std::string> dataIdOwners;
        for (Json::ArrayIndex i = 0; i < devices.size(); ++i) {
            const std::string where = "devices[" + std::to_string(i) + "]";
            DeviceEntry entry = device(devices[i], where);
            const auto [owner, isNew] = dataIdOwners.emplace(entry.dataId, where);
            if (!isNew) {
                fail(devices[i]["dataId"], where + ".dataId: " + std::to_string(entry.dataId) +
                                               " is already the data id of " + owner->second);
            }
            config.devices.push_back(std::move(entry));
        }
        return config;
    }

private:
    // Does not return, which the callers rely on: they go on to use the value they have just
    // tested without an else. The position is where `at` begins in the text, so `at` should be a
    // value from the tree and not the null of a missing key.
    [[noreturn]] void fail(const Json::Value& at, const std::string& problem) const {
        throw ConfigError(fileName_, positionOfOffset(text_, static_cast<std::size_t>(at.getOffsetStart())),
                          problem);
    }

    // An unsigned 32-bit number written as an integer: 1.0, 1e3 and
    // 0.999999999999999999999 are refused, though the reader gives each a
    // whole value.
    bool isWholeNumber(const Json::Value& value) const {
        // The offsets cut the number out as it was written: 1000 passes and 1e3 does not, though
        // both have the same value. Testing the limit against the text's size and the start keeps
        // substr within the text. isUInt sets the range, 0 to 4294967295.
        const auto start = static_cast<std::size_t>(value.getOffsetStart());
        const auto limit = static_cast<std::size_t>(value.getOffsetLimit());
        return value.isUInt() && limit > start && limit <= text_.size() &&
               isIntegerToken(text_.substr(start, limit - start));
    }

    // A text with "\u0000" in it reads as a shorter one wherever it is
    // handed on as a C string ("127.0.0.1\u0000:99" as the address
    // 127.0.0.1:99 to one reader, 127.0.0.1 to another); no configuration
    // text needs one. The parser's nesting was bounded before, so is this
    // walk's.
    void rejectNulCharacters(const Json::Value& value) const {
        if (value.isString() && value.asString().find('\0') != std::string::npos) {
            fail(value, "a NUL character (\\u0000) in a text");
        }
        // A number or text has no children, so its loop ends at once, and that is where the
        // recursion stops. Keys are examined only in objects, since an array's elements have none.
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (value.isObject() && it.name().find('\0') != std::string::npos) {
                fail(*it, "a NUL character (\\u0000) in a key");
            }
            rejectNulCharacters(*it);
        }
    }

    // `where` is put before the message as it stands, so a caller passes it complete with its ":
    // ", or empty at the top level.
    void rejectUnknownKeys(const Json::Value& object, const std::set<std::string>& known,
                           const std::string& where) const {
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (known.count(it.name()) == 0) {
                fail(*it, where + "unknown key " + quotedExcerpt(it.name()));
            }
        }
    }

    Ipv4Endpoint bindAddress(const Json::Value& bind) const {
        const std::optional<Ipv4Endpoint> endpoint =
            bind.isString() ? bindEndpoint(bind.asString()) : std::nullopt;
        if (!endpoint) {
            fail(bind, "bind: expected \"IPv4:PORT\", e.g. \"0.0.0.0:47808\" (port 0: any free port)");
        }
        return *endpoint;
    }

    // The keys that stand for the run's options, each read as its option
    // reads its value.
    void readRunOptions(const Json::Value& root, HostConfig& config) const {
        // parseHttpBind and parsePluginOutput also serve the command line, so a value can be moved
        // between an option and its key unchanged.
        if (root.isMember("http")) {
            const Json::Value& http = root["http"];
            config.http = http.isString() ? parseHttpBind(http.asString()) : std::nullopt;
            if (!config.http) {
                fail(http,
                     "http: expected \"[IPv4:]PORT\", e.g. \"8080\" (on 127.0.0.1) or "
                     "\"0.0.0.0:8080\" (port 0: any free port)");
            }
        }
        if (root.isMember("forward")) {
            // Must be read before "hostName", whose check below looks at config.forward.
            config.forward = forwardUri(root["forward"]);
        }
        if (root.isMember("hostName")) {
            const Json::Value& hostName = root["hostName"];
            if (!hostName.isString()) {
                fail(hostName, "hostName: expected a text, the host column of the forwarded rows");
            }
            const std::string problem = forwardedHostNameProblem(hostName.asString());
            if (!problem.empty()) {
                fail(hostName, "hostName: " + problem);
            }
            // The test looks at the file alone; a --forward on the command line is not known here.
            if (!config.forward) {
                fail(hostName, "hostName names the rows \"forward\" sends; it needs \"forward\"");
            }
            config.hostName = hostName.asString();
        }
        if (root.isMember("pluginOutput")) {
            const Json::Value& output = root["pluginOutput"];
            config.pluginOutput = output.isString() ? parsePluginOutput(output.asString()) : std::nullopt;
            if (!config.pluginOutput) {
                fail(output, "pluginOutput: expected \"-\" (standard output), \"none\" or a file's path");
            }
        }
    }

    // The URI is never quoted: it may hold the password it is refused for.
    std::string forwardUri(const Json::Value& forward) const {
        // An empty URI is refused instead of being passed on, because withConfigKeys and the
        // options read an empty forwardUri as "not forwarding".
        if (!forward.isString() || forward.asString().empty()) {
            fail(forward, "forward: expected a PostgreSQL connection URI, \"postgresql://...\"");
        }
        const std::string uri = forward.asString();
        const std::string problem = connectionUriProblem(uri);
        if (!problem.empty()) {
            fail(forward, "forward: not a PostgreSQL connection URI: " + problem);
        }
        // A configuration is read by more than those who may know the
        // server's password (a conffile, a backup, a support request).
        if (connectionUriHasPassword(uri)) {
            fail(forward,
                 "forward: a password in the connection URI; keep it in libpq's password file "
                 "instead: passfile=FILE in the URI, or the environment's PGPASSFILE");
        }
        return uri;
    }

    // Checks one device entry. `where` is its place, such as "devices[2]", and begins each message
    // about it.
    DeviceEntry device(const Json::Value& json, const std::string& where) const {
        if (!json.isObject()) {
            fail(json, where + ": expected an object");
        }
        rejectUnknownKeys(json, kDeviceKeys, where + ": ");
        DeviceEntry entry;
        // A copy, which later loses its label keys. The checks go on reading `json`, whose keys
        // all stay in place until the end.
        entry.config = json;
        // For a missing key this refers to a null value, so it is used only after the isMember
        // test below, which gives absence its own message.
        const Json::Value& dataId = json["dataId"];
        if (!json.isMember("dataId")) {
            fail(json, where + ": dataId is missing");
        }
        if (!isWholeNumber(dataId)) {
            fail(dataId, where + ".dataId: expected a whole number from 0 to 4294967295");
        }
        entry.dataId = dataId.asUInt();

        const Json::Value& address = json["address"];
        // The key is optional, so the value is judged only when it is there; the type is tested
        // before asString so that a number or an object is refused with this message.
        if (json.isMember("address") && (!address.isString() || !isEquipmentAddress(address.asString()))) {
            fail(address, where + ".address: expected \"IPv4[:port]\", e.g. \"192.168.1.20:47808\"");
        }
        if (json.isMember("deviceInstance")) {
            const Json::Value& instance = json["deviceInstance"];
            // The two are different ways of finding the device, and with both given it would be
            // unclear which one counts. The fault points at deviceInstance.
            if (json.isMember("address")) {
                fail(instance, where + ": address and deviceInstance exclude each other");
            }
            if (!isWholeNumber(instance) || instance.asUInt() > kMaxDeviceInstance) {
                fail(instance, where + ".deviceInstance: expected a whole number from 0 to 4194302");
            }
            entry.deviceInstance = instance.asUInt();
        }
        const Json::Value& apduTimeout = json["apduTimeoutMs"];
        // The range and the words that describe it both come from apdu_timeout.h, so the limits
        // are not repeated here.
        if (json.isMember("apduTimeoutMs") &&
            (!isWholeNumber(apduTimeout) || !isApduTimeoutMs(apduTimeout.asUInt()))) {
            fail(apduTimeout, where + "." + apduTimeoutProblem());
        }
        const Json::Value& apduRetries = json["apduRetries"];
        if (json.isMember("apduRetries") &&
            (!isWholeNumber(apduRetries) || !isApduRetries(apduRetries.asUInt()))) {
            fail(apduRetries, where + "." + apduRetriesProblem());
        }
        // Left out, the settings become an empty object, so later code finds an object in either
        // case. An explicit null is not an object and is refused.
        entry.settings = json.isMember("settings") ? json["settings"] : Json::Value(Json::objectValue);
        if (!entry.settings.isObject()) {
            fail(json["settings"], where + ".settings: expected an object");
        }
        // Done while the file is being checked, so a bad table is reported with its position
        // before a device is created.
        checkHostTables(json, where);
        entry.labels = labels(json, where);
        // Labels are the host's alone; the plug-in's Init never sees them.
        entry.config.removeMember("name");
        // With "name" and "points" gone, comparing two configs no longer notices a renamed device
        // or point; this is why compareConfigs compares the labels as well.
        entry.config.removeMember("points");
        return entry;
    }

    // Returns null when the entry has neither "name" nor "points". A present but empty "points"
    // gives an empty DeviceLabels instead, and sameLabels sees those two as different.
    std::shared_ptr<const DeviceLabels> labels(const Json::Value& json, const std::string& where) const {
        if (!json.isMember("name") && !json.isMember("points")) {
            return nullptr;
        }
        auto labels = std::make_shared<DeviceLabels>();
        if (json.isMember("name")) {
            labels->name = labelText(json["name"], where + ".name");
        }
        if (!json.isMember("points")) {
            return labels;
        }
        const Json::Value& points = json["points"];
        if (!points.isObject()) {
            fail(points,
                 where + ".points: expected an object from point keys (\"bi3000253\", ...) to labels");
        }
        for (auto it = points.begin(); it != points.end(); ++it) {
            // A misspelt point key would otherwise be a label that nothing shows, so it is an
            // error. Past this test the key is a known point name and can go into messages without
            // being cut or quoted.
            if (!recordPointIndex(it.name())) {
                fail(*it, where + ".points: unknown point " + quotedExcerpt(it.name()) +
                              ", expected bi3000253 ... bi3000271 or ai3000244 ... ai3000247");
            }
            const std::string pointWhere = where + ".points." + it.name();
            if (!it->isObject()) {
                fail(*it, pointWhere + ": expected an object with \"name\" and \"units\", both optional");
            }
            rejectUnknownKeys(*it, kPointLabelKeys, pointWhere + ": ");
            // The label is created even when its object is empty, so "bi3000253": {} is accepted
            // and gives a label with neither a name nor units.
            PointLabel& label = labels->points[it.name()];
            if (it->isMember("name")) {
                label.name = labelText((*it)["name"], pointWhere + ".name");
            }
            if (it->isMember("units")) {
                label.units = labelText((*it)["units"], pointWhere + ".units");
            }
        }
        return labels;
    }

    // The limit counts characters and not bytes: 64 degree signs take 128 bytes in UTF-8 and still
    // pass. An empty text is refused; a label that is not wanted is left out instead.
    std::string labelText(const Json::Value& value, const std::string& where) const {
        if (!value.isString() || value.asString().empty() ||
            characterCount(value.asString()) > kMaxLabelCharacters) {
            fail(value,
                 where + ": expected a text of 1 to " + std::to_string(kMaxLabelCharacters) + " characters");
        }
        return value.asString();
    }

    // The host's own readers of these tables decide what they accept; a
    // wrong type is a fault of the file, so it stops the run here rather
    // than dropping the device later.
    void checkHostTables(const Json::Value& json, const std::string& where) const {
        // The readers are run only for the exceptions they may throw. What they fill into the
        // scratch maps is dropped, and the entry keeps the tables as JSON in its config.
        checkTable(json, "baoSettings", where, [](const Json::Value& table) {
            std::map<std::string, ZevoVDevice::BAOSetting> scratch;
            readBaoSettings(table, scratch);
        });
        checkTable(json, "levelMap", where, [](const Json::Value& table) {
            std::map<std::string, int> scratch;
            readLevelMap(table, scratch);
        });
        checkTable(json, "valueMap", where, [](const Json::Value& table) {
            std::map<std::string, float> scratch;
            readValueMap(table, scratch);
        });
    }

    // Runs a reader on an optional table and turns its std::invalid_argument into a ConfigError.
    // The exception carries no position, so the fault points at the start of the table. Other
    // kinds of exception pass through unchanged.
    template <typename Read>
    void checkTable(const Json::Value& json, const char* key, const std::string& where, Read read) const {
        if (!json.isMember(key)) {
            return;
        }
        try {
            read(json[key]);
        } catch (const std::invalid_argument& error) {
            fail(json[key], where + "." + error.what());
        }
    }

    const std::string& text_;
    const std::string& fileName_;
};

}  // namespace

// Returns a reference to a set that lasts as long as the program. It is built during static
// initialisation, so it must not be asked for from the initialiser of a global in another source
// file, which may run earlier.
const std::set<std::string>& hostConfigKeys() {
    return kHostKeys;
}

const std::set<std::string>& deviceConfigKeys() {
    return kDeviceKeys;
}

const std::set<std::string>& pointLabelKeys() {
    return kPointLabelKeys;
}

// The tree is parsed from the same `text` that the checker receives, which its offsets depend on.
// The checker is a temporary that ends with the statement, so its references do not outlive their
// strings.
HostConfig parseHostConfig(const std::string& text, const std::string& fileName) {
    const Json::Value root = parseStrictJson(text, fileName);
    return ConfigChecker(text, fileName).check(root);
}

// kMaxConfigBytes, 64 MiB, is handed to the reader as the limit on what it takes into memory.
HostConfig loadHostConfig(const std::string& path) {
    std::string text;
    try {
        text = readRegularFile(path, kMaxConfigBytes);
    } catch (const NamedFileError& error) {
        // An unreadable file has no line to point to, so the default position is used and the
        // message reads "PATH: cannot read: ...". Callers thus have one exception type to handle
        // for read faults and content faults alike.
        throw ConfigError(path, TextPosition{}, std::string("cannot read: ") + error.what());
    }
    return parseHostConfig(text, path);
}

}  // namespace standin
