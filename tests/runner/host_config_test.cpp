// The runner's configuration file: what it accepts, and for everything it
// refuses, the line and column it names and what it says is wrong.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "standin/host/apdu_timeout.h"
#include "standin/runner/config/config_error.h"
#include "standin/runner/config/host_config.h"
#include "tests/support/scratch_directory.h"

namespace {

using standin::ConfigError;
using standin::parseHostConfig;

// One refused text and where its error must point. `name` becomes the end of the test's name, so
// it may hold only letters, digits and underscores and must be unique within its suite. `text` is
// a std::string rather than a C string because some rows are built by concatenation and one holds
// a NUL byte in the middle. Lines and columns count from 1.
struct RefusedConfig {
    const char* name;
    std::string text;
    unsigned line;
    unsigned column;
    const char* problem;  // a part of what the message says
};

// gtest prints a parameter through this operator when it lists or reports a case. Without it gtest
// would fall back to a dump of the object's bytes, which tells a reader nothing about the row. It
// prints the name alone because `text` can be 200,000 characters long.
std::ostream& operator<<(std::ostream& out, const RefusedConfig& config) {
    return out << config.name;
}

// Holds no state: each case is its RefusedConfig row alone. The suites below all feed the one
// TEST_P, and their prefixes (Syntax, Types and so on) keep their test names apart, so a new kind
// of refusal needs only a row.
class RefusedConfigTest : public testing::TestWithParam<RefusedConfig> {};

// Parses the row's text from memory, with the path passed only as a name that must come back
// unchanged in the error. An exception of another type is not caught here, so gtest reports it as
// a failure of the case.
TEST_P(RefusedConfigTest, NamesThePlaceAndTheProblem) {
    const RefusedConfig& config = GetParam();
    try {
        parseHostConfig(config.text, "hosts/site.json");
        // Reached only when the parser returned normally. FAIL records the failure and leaves the
        // test without throwing a ConfigError, so the handler below does not run for it.
        FAIL() << "accepted";
    } catch (const ConfigError& error) {
        EXPECT_EQ(error.file(), "hosts/site.json");
        EXPECT_EQ(error.position().line, config.line) << error.what();
        EXPECT_EQ(error.position().column, config.column) << error.what();
        EXPECT_NE(error.problem().find(config.problem), std::string::npos) << error.what();
        // The full message must be the file, line, column and problem joined by colons, with
        // nothing added: for the row missing_comma it starts with "hosts/site.json:3:20: ". This
        // ties what() to the separate accessors checked above, so the two cannot drift apart.
        EXPECT_EQ(std::string(error.what()), "hosts/site.json:" + std::to_string(config.line) + ":" +
                                                 std::to_string(config.column) + ": " + error.problem());
        // Bounds the message for rows whose input is huge. An unknown key of 100,000 characters,
        // or a number of 30,001 digits, would go far past 400 if it were quoted whole; a shortened
        // quote passes.
        EXPECT_LT(error.problem().size(), 400u) << "the message repeats the input";
    }
}

// Texts refused for their form. The position is where reading could not go on: in missing_comma
// the third line has `300` in columns 16 to 18, a space, and the quote of "address" in column 20,
// which stands where a comma was due. A duplicate key is placed at the second key itself, and an
// empty text at 1:1.
INSTANTIATE_TEST_SUITE_P(
    Syntax, RefusedConfigTest,
    testing::Values(
        RefusedConfig{"missing_comma",
                      "{\n  \"devices\": [\n    {\"dataId\": 300 \"address\": \"127.0.0.1\"}\n  ]\n}", 3, 20,
                      "Missing ','"},
        RefusedConfig{"trailing_text", "{\"devices\": []}\nx", 2, 1, "Extra non-whitespace"},
        RefusedConfig{"duplicate_key", "{\"devices\": [{\"dataId\": 1,\n \"dataId\": 2}]}", 2, 2,
                      "Duplicate key"},
        RefusedConfig{"comment", "// site A\n{\"devices\": []}", 1, 1, "a comment"},
        RefusedConfig{"empty_file", "", 1, 1, "Syntax error"}),
    [](const testing::TestParamInfo<RefusedConfig>& info) { return std::string(info.param.name); });

// Well-formed JSON with a wrong value. The position is normally that of the value: in misspelt_key
// the key starts at column 28, but the error names column 38, where its value starts. A missing
// dataId has no value, so the device's opening brace is named. For level_map_fraction and
// bao_setting_flag_text the place is the brace of the whole map, and the message names the inner
// member. Number rows often sit one past a limit: 4294967296, 65536, 60001, 11. A duplicate data
// id is placed at the later device.
INSTANTIATE_TEST_SUITE_P(
    Types, RefusedConfigTest,
    testing::Values(
        RefusedConfig{"root_array", "[]", 1, 1, "expected an object"},
        RefusedConfig{"devices_missing", "{}", 1, 1, "devices: expected an array"},
        RefusedConfig{"devices_object", "{\"devices\": {}}", 1, 13, "devices: expected an array"},
        RefusedConfig{"device_number", "{\"devices\": [300]}", 1, 14, "devices[0]: expected an object"},
        RefusedConfig{"data_id_missing", "{\"devices\": [\n  {\"address\": \"127.0.0.1\"}]}", 2, 3,
                      "devices[0]: dataId is missing"},
        RefusedConfig{"data_id_negative", "{\"devices\": [{\"dataId\": -1}]}", 1, 25, "devices[0].dataId"},
        RefusedConfig{"data_id_text", "{\"devices\": [{\"dataId\": \"300\"}]}", 1, 25, "devices[0].dataId"},
        RefusedConfig{"data_id_fraction", "{\"devices\": [{\"dataId\": 1.5}]}", 1, 25, "devices[0].dataId"},
        RefusedConfig{"data_id_too_big", "{\"devices\": [{\"dataId\": 4294967296}]}", 1, 25,
                      "devices[0].dataId"},
        RefusedConfig{"address_number", "{\"devices\": [{\"dataId\": 1, \"address\": 47808}]}", 1, 39,
                      "devices[0].address: expected \"IPv4[:port]\""},
        RefusedConfig{"address_host_name", "{\"devices\": [{\"dataId\": 1, \"address\": \"plant-7:47808\"}]}",
                      1, 39, "devices[0].address"},
        RefusedConfig{"address_port_zero", "{\"devices\": [{\"dataId\": 1, \"address\": \"10.0.0.5:0\"}]}", 1,
                      39, "devices[0].address"},
        RefusedConfig{"address_port_too_big",
                      "{\"devices\": [{\"dataId\": 1, \"address\": \"10.0.0.5:65536\"}]}", 1, 39,
                      "devices[0].address"},
        RefusedConfig{"address_three_parts", "{\"devices\": [{\"dataId\": 1, \"address\": \"10.0.5\"}]}", 1,
                      39, "devices[0].address"},
        RefusedConfig{"timeout_zero", "{\"devices\": [{\"dataId\": 1, \"apduTimeoutMs\": 0}]}", 1, 45,
                      "devices[0].apduTimeoutMs: expected a positive"},
        RefusedConfig{
            "timeout_over_a_minute", "{\"devices\": [{\"dataId\": 1, \"apduTimeoutMs\": 60001}]}", 1, 45,
            "devices[0].apduTimeoutMs: expected a positive whole number of milliseconds, at most 60000"},
        RefusedConfig{"timeout_of_the_largest_unsigned",
                      "{\"devices\": [{\"dataId\": 1, \"apduTimeoutMs\": 4294967295}]}", 1, 45,
                      "devices[0].apduTimeoutMs"},
        RefusedConfig{"timeout_text", "{\"devices\": [{\"dataId\": 1, \"apduTimeoutMs\": \"3000\"}]}", 1, 45,
                      "devices[0].apduTimeoutMs"},
        RefusedConfig{"retries_over_ten", "{\"devices\": [{\"dataId\": 1, \"apduRetries\": 11}]}", 1, 43,
                      "devices[0].apduRetries: expected a whole number from 0 to 10"},
        RefusedConfig{"retries_negative", "{\"devices\": [{\"dataId\": 1, \"apduRetries\": -1}]}", 1, 43,
                      "devices[0].apduRetries: expected a whole number from 0 to 10"},
        RefusedConfig{"retries_point_zero", "{\"devices\": [{\"dataId\": 1, \"apduRetries\": 3.0}]}", 1, 43,
                      "devices[0].apduRetries: expected a whole number from 0 to 10"},
        RefusedConfig{"settings_text", "{\"devices\": [{\"dataId\": 1, \"settings\": \"b_mode=5\"}]}", 1, 40,
                      "devices[0].settings: expected an object"},
        RefusedConfig{"bao_setting_flag_text",
                      "{\"devices\": [{\"dataId\": 1,\n \"baoSettings\": {\"010101001\": "
                      "{\"absoluteEnabled\": \"yes\"}}}]}",
                      2, 17, "devices[0].baoSettings.010101001.absoluteEnabled"},
        RefusedConfig{"level_map_fraction", "{\"devices\": [{\"dataId\": 1, \"levelMap\": {\"a\": 1.5}}]}", 1,
                      40, "devices[0].levelMap.a: expected an integer"},
        RefusedConfig{"misspelt_key", "{\"devices\": [{\"dataId\": 1, \"adress\": \"10.0.0.5\"}]}", 1, 38,
                      "unknown key \"adress\""},
        RefusedConfig{"bind_without_port", "{\"bind\": \"0.0.0.0\", \"devices\": []}", 1, 10,
                      "bind: expected \"IPv4:PORT\""},
        RefusedConfig{"instance_and_address",
                      "{\"devices\": [{\"dataId\": 1, \"address\": \"10.0.0.5\", \"deviceInstance\": 7}]}", 1,
                      69, "devices[0]: address and deviceInstance exclude each other"},
        RefusedConfig{"instance_wildcard", "{\"devices\": [{\"dataId\": 1, \"deviceInstance\": 4194303}]}", 1,
                      46, "devices[0].deviceInstance: expected a whole number from 0 to 4194302"},
        RefusedConfig{"instance_text", "{\"devices\": [{\"dataId\": 1, \"deviceInstance\": \"7\"}]}", 1, 46,
                      "devices[0].deviceInstance: expected a whole number"},
        RefusedConfig{"who_is_host_name", "{\"whoIs\": \"plant-7\", \"devices\": []}", 1, 11,
                      "whoIs: expected \"IPv4[:PORT]\""},
        RefusedConfig{"discovery_timeout_zero", "{\"discoveryTimeoutMs\": 0, \"devices\": []}", 1, 24,
                      "discoveryTimeoutMs: expected a positive whole number"},
        RefusedConfig{"name_number", "{\"devices\": [{\"dataId\": 1, \"name\": 7}]}", 1, 36,
                      "devices[0].name: expected a text of 1 to 64 characters"},
        RefusedConfig{"name_empty", "{\"devices\": [{\"dataId\": 1, \"name\": \"\"}]}", 1, 36,
                      "devices[0].name: expected a text of 1 to 64 characters"},
        RefusedConfig{"name_of_65_characters",
                      "{\"devices\": [{\"dataId\": 1, \"name\": \"" + std::string(65, 'n') + "\"}]}", 1, 36,
                      "devices[0].name: expected a text of 1 to 64 characters"},
        RefusedConfig{"points_array", "{\"devices\": [{\"dataId\": 1, \"points\": []}]}", 1, 38,
                      "devices[0].points: expected an object"},
        RefusedConfig{"point_not_polled", "{\"devices\": [{\"dataId\": 1, \"points\": {\"ai3000248\": {}}}]}",
                      1, 52, "devices[0].points: unknown point \"ai3000248\""},
        RefusedConfig{"point_by_instance_alone",
                      "{\"devices\": [{\"dataId\": 1, \"points\": {\"3000253\": {}}}]}", 1, 50,
                      "devices[0].points: unknown point \"3000253\""},
        RefusedConfig{"point_label_text",
                      "{\"devices\": [{\"dataId\": 1, \"points\": {\"bi3000253\": \"Fan\"}}]}", 1, 52,
                      "devices[0].points.bi3000253: expected an object"},
        RefusedConfig{"point_label_unknown_member",
                      "{\"devices\": [{\"dataId\": 1, \"points\": {\"ai3000244\": {\"unit\": \"volts\"}}}]}",
                      1, 61, "devices[0].points.ai3000244: unknown key \"unit\""},
        RefusedConfig{"point_units_number",
                      "{\"devices\": [{\"dataId\": 1, \"points\": {\"ai3000244\": {\"units\": 62}}}]}", 1, 62,
                      "devices[0].points.ai3000244.units: expected a text of 1 to 64 characters"},
        RefusedConfig{"point_name_null",
                      "{\"devices\": [{\"dataId\": 1, \"points\": {\"bi3000271\": {\"name\": null}}}]}", 1,
                      61, "devices[0].points.bi3000271.name: expected a text"},
        RefusedConfig{"duplicate_data_id",
                      "{\"devices\": [\n  {\"dataId\": 300},\n  {\"dataId\": 301},\n  {\"dataId\": 300}\n]}",
                      4, 14, "devices[2].dataId: 300 is already the data id of devices[0]"}),
    [](const testing::TestParamInfo<RefusedConfig>& info) { return std::string(info.param.name); });

// A whole-number key takes an integer as written: each of these reads as
// a whole double (0.999999999999999999999 as 1), which is no integer.
INSTANTIATE_TEST_SUITE_P(
    NotWrittenAsIntegers, RefusedConfigTest,
    testing::Values(
        RefusedConfig{"timeout_just_below_one",
                      "{\"devices\": [{\"dataId\": 1, \"apduTimeoutMs\": 0.999999999999999999999}]}", 1, 45,
                      "devices[0].apduTimeoutMs: expected a positive whole number"},
        RefusedConfig{"timeout_just_below_3000",
                      "{\"devices\": [{\"dataId\": 1, \"apduTimeoutMs\": 2999.9999999999999999}]}", 1, 45,
                      "devices[0].apduTimeoutMs"},
        RefusedConfig{"timeout_with_an_exponent", "{\"devices\": [{\"dataId\": 1, \"apduTimeoutMs\": 3e3}]}",
                      1, 45, "devices[0].apduTimeoutMs"},
        RefusedConfig{"data_id_with_a_point_zero", "{\"devices\": [{\"dataId\": 300.0}]}", 1, 25,
                      "devices[0].dataId: expected a whole number"},
        RefusedConfig{"data_id_with_a_capital_exponent", "{\"devices\": [{\"dataId\": 3E2}]}", 1, 25,
                      "devices[0].dataId"},
        RefusedConfig{"instance_just_above_seven",
                      "{\"devices\": [{\"dataId\": 1, \"deviceInstance\": 7.0000000000000000001}]}", 1, 46,
                      "devices[0].deviceInstance: expected a whole number"},
        RefusedConfig{"retries_with_a_point_zero", "{\"devices\": [{\"dataId\": 1, \"apduRetries\": 2.0}]}",
                      1, 43, "devices[0].apduRetries: expected a whole number"},
        RefusedConfig{"discovery_timeout_with_an_exponent", "{\"discoveryTimeoutMs\": 5e2, \"devices\": []}",
                      1, 24, "discoveryTimeoutMs: expected a positive whole number"}),
    [](const testing::TestParamInfo<RefusedConfig>& info) { return std::string(info.param.name); });

// The keys that stand for the run's options. A forwarding password is
// refused without being quoted: the message must not carry it on.
INSTANTIATE_TEST_SUITE_P(
    RunOptionKeys, RefusedConfigTest,
    testing::Values(
        RefusedConfig{"http_without_a_port", "{\"devices\": [],\n \"http\": \"127.0.0.1\"}", 2, 10,
                      "http: expected \"[IPv4:]PORT\""},
        RefusedConfig{"http_as_a_number", "{\"http\": 8080, \"devices\": []}", 1, 10, "http: expected"},
        RefusedConfig{"http_port_too_large", "{\"http\": \"70000\", \"devices\": []}", 1, 10,
                      "http: expected"},
        RefusedConfig{"forward_empty", "{\"forward\": \"\", \"devices\": []}", 1, 13,
                      "forward: expected a PostgreSQL connection URI"},
        RefusedConfig{"forward_not_a_uri",
                      "{\"forward\": \"postgresql://db/x?sslmode=bogus\", \"devices\": []}", 1, 13,
                      "forward: not a PostgreSQL connection URI: "},
        RefusedConfig{"forward_password_in_the_user_part",
                      "{\"devices\": [],\n  \"forward\": \"postgresql://zevo:s3cret@db/site\"}", 2, 14,
                      "forward: a password in the connection URI; keep it in libpq's password file instead: "
                      "passfile=FILE in the URI, or the environment's PGPASSFILE"},
        RefusedConfig{"forward_password_parameter",
                      "{\"forward\": \"postgresql://zevo@db/site?password=s3cret\", \"devices\": []}", 1, 13,
                      "forward: a password in the connection URI"},
        RefusedConfig{"forward_password_keyword",
                      "{\"forward\": \"host=db password='s3cret'\", \"devices\": []}", 1, 13,
                      "forward: a password in the connection URI"},
        RefusedConfig{"host_name_without_forward", "{\"hostName\": \"edge-1\", \"devices\": []}", 1, 14,
                      "hostName names the rows \"forward\" sends; it needs \"forward\""},
        RefusedConfig{"host_name_empty",
                      "{\"forward\": \"postgresql://db/site\", \"hostName\": \"\", \"devices\": []}", 1, 49,
                      "hostName: an empty name"},
        RefusedConfig{"host_name_two_lines",
                      "{\"forward\": \"postgresql://db/site\", \"hostName\": \"edge\\n1\", \"devices\": []}",
                      1, 49, "hostName: a control character in the name"},
        RefusedConfig{"host_name_a_number",
                      "{\"forward\": \"postgresql://db/site\", \"hostName\": 7, \"devices\": []}", 1, 49,
                      "hostName: expected a text"},
        RefusedConfig{"plugin_output_empty", "{\"pluginOutput\": \"\", \"devices\": []}", 1, 18,
                      "pluginOutput: expected \"-\" (standard output), \"none\" or a file's path"},
        RefusedConfig{"plugin_output_false", "{\"pluginOutput\": false, \"devices\": []}", 1, 18,
                      "pluginOutput: expected"}),
    [](const testing::TestParamInfo<RefusedConfig>& info) { return std::string(info.param.name); });

// The RunOptionKeys rows check the place and the wording of this refusal; this test checks that
// the secret itself is absent. It covers the three forms a password can take in a connection
// string: the user part, a query parameter and a keyword=value list.
TEST(HostConfigTest, ForwardingPasswordIsNeverQuoted) {
    for (const char* uri : {"postgresql://zevo:s3cret@db/site", "postgresql://zevo@db/site?password=s3cret",
                            "host=db password=s3cret"}) {
        // The try block sits inside the loop, and ADD_FAILURE does not leave the test, so one
        // accepted string does not keep the remaining ones from being tried.
        try {
            parseHostConfig(std::string("{\"forward\": \"") + uri + "\", \"devices\": []}", "site.json");
            ADD_FAILURE() << uri << ": accepted";
        } catch (const ConfigError& error) {
            // Searches what() rather than problem(), because what() is the longer text and
            // contains the problem as well as the file and position.
            EXPECT_EQ(std::string(error.what()).find("s3cret"), std::string::npos) << error.what();
        }
    }
}

// A 1 followed by 30,000 zeros: 30,001 digits with the value 10 to the power 30,000, while a
// double ends near 1.8e308. It is valid as JSON grammar, so the reader has to refuse it for its
// size and not for its form.
const std::string kThirtyThousandDigits = "1" + std::string(30000, '0');

// Inputs made to break the reader: each is refused with a position, and the
// message does not repeat the input.
INSTANTIATE_TEST_SUITE_P(
    Hostile, RefusedConfigTest,
    testing::Values(
        RefusedConfig{"long_number_as_data_id",
                      "{\"devices\": [{\"dataId\": " + kThirtyThousandDigits + "e9}]}", 1, 25,
                      "is not a number"},
        RefusedConfig{
            "long_number_in_level_map",
            "{\"devices\": [{\"dataId\": 1, \"levelMap\": {\"a\": " + kThirtyThousandDigits + "}}]}", 1, 46,
            "is not a number"},
        RefusedConfig{"nesting_of_100000_levels",
                      "{\"devices\": [" + std::string(100000, '[') + std::string(100000, ']') + "]}", 1, 76,
                      "nested deeper than 64 levels"},
        RefusedConfig{"text_after_a_nul", std::string("{\"devices\": []}\0garbage", 23), 1, 16, "a NUL byte"},
        RefusedConfig{"comment_after_a_value", "{\"devices\": [] // site A\n}", 1, 16, "a comment"},
        RefusedConfig{"comment_after_a_comma", "{\"devices\": [],\n /* spare */ \"bind\": \"0.0.0.0:0\"}", 2,
                      2, "a comment"},
        RefusedConfig{"nul_in_an_address",
                      "{\"devices\": [{\"dataId\": 1, \"address\": \"127.0.0.1\\u0000:99\"}]}", 1, 39,
                      "a NUL character"},
        RefusedConfig{"nul_in_a_key", "{\"devices\": [{\"dataId\": 1, \"settings\": {\"b\\u0000\": 1}}]}", 1,
                      52, "a NUL character"},
        RefusedConfig{"huge_unknown_key", "{\"devices\": [], \"" + std::string(100000, 'k') + "\": 1}", 1,
                      100021, "unknown key \"kkkk"}),
    [](const testing::TestParamInfo<RefusedConfig>& info) { return std::string(info.param.name); });

// The accepting side of the table tests. The four devices cover an entry with every kind of map,
// the largest data id, a data id alone, and a device found by its instance instead of an address.
TEST(HostConfigTest, ReadsDevicesWithTheirSettingsAndDefaults) {
    const standin::HostConfig config = parseHostConfig(R"({
      "bind": "0.0.0.0:47808",
      "devices": [
        {"dataId": 300, "address": "127.0.0.1:47809", "apduTimeoutMs": 500,
         "settings": {"appSetting": {"b_mode": "5"}},
         "baoSettings": {"010101001": {"absoluteEnabled": true, "absoluteThreshold": 2}},
         "levelMap": {"k": 3}, "valueMap": {"v": 1.5}},
        {"dataId": 4294967295, "address": "10.1.2.3"},
        {"dataId": 0},
        {"dataId": 5, "deviceInstance": 4194302}
      ]})",
                                                       "site.json");
    EXPECT_EQ(toString(config.bind), "0.0.0.0:47808");
    // ASSERT and not EXPECT: the lines below index devices 0 to 3, and going on with fewer entries
    // would read past the end of the vector.
    ASSERT_EQ(config.devices.size(), 4u);
    EXPECT_EQ(config.devices[0].dataId, 300u);
    // The value stays the text "5" as written; the reader does not turn it into a number. The
    // config is const, so a missing member would read as null and fail the comparison instead of
    // being added.
    EXPECT_EQ(config.devices[0].settings["appSetting"]["b_mode"].asString(), "5");
    // The host's device bases read their own keys from the whole entry.
    EXPECT_EQ(config.devices[0].config["address"].asString(), "127.0.0.1:47809");
    // 500 differs from the default of 3000, so this shows that the written number reaches the
    // entry.
    EXPECT_EQ(config.devices[0].config["apduTimeoutMs"].asUInt(), 500u);
    EXPECT_TRUE(config.devices[0].config["baoSettings"]["010101001"]["absoluteEnabled"].asBool());
    // 4294967295 is 2^32 - 1, the largest data id taken; the row data_id_too_big refuses the next
    // number.
    EXPECT_EQ(config.devices[1].dataId, 4294967295u);
    // No settings: the device gets an empty object, not null.
    EXPECT_TRUE(config.devices[2].settings.isObject());
    // A null Json::Value is also empty(), so this check alone would not tell the two apart. The
    // isObject() check before it does, and this one adds that no members were put in.
    EXPECT_TRUE(config.devices[2].settings.empty());
    // Asks whether the key is present, not what it holds: the reader leaves an address that was
    // not written out of the entry, rather than filling in a null or a default.
    EXPECT_FALSE(config.devices[2].config.isMember("address"));
    EXPECT_FALSE(config.devices[2].deviceInstance);
    // 4194302 is the highest instance accepted; instance_wildcard refuses 4194303. Comparing the
    // optional directly is fine when it is empty, since an empty optional is unequal to any number
    // and the check just fails.
    EXPECT_EQ(config.devices[3].deviceInstance, 4194302u);

    // An empty devices array is a valid configuration, while a missing one is refused
    // (devices_missing). With nothing else written, the remaining fields show their defaults: any
    // local address with port 0, no Who-Is address, and 3000 ms for discovery.
    const standin::HostConfig defaults = parseHostConfig(R"({"devices": []})", "empty.json");
    EXPECT_EQ(toString(defaults.bind), "0.0.0.0:0");
    EXPECT_FALSE(defaults.whoIs);
    EXPECT_EQ(defaults.discoveryTimeout, std::chrono::milliseconds(3000));
    const standin::HostConfig asking =
        parseHostConfig(R"({"whoIs": "10.0.0.255", "discoveryTimeoutMs": 500, "devices": []})", "site.json");
    // The next line dereferences the optional, which is undefined when it is empty, so the test
    // has to stop here in that case.
    ASSERT_TRUE(asking.whoIs);
    // An address for whoIs may leave out its port and then gets 47808. The key bind has no such
    // default: bind_without_port refuses a bare address.
    EXPECT_EQ(toString(*asking.whoIs), "10.0.0.255:47808");
    EXPECT_EQ(asking.discoveryTimeout, std::chrono::milliseconds(500));
}

// Labels are split from the entry: `name` and `points` end up in DeviceEntry::labels and are taken
// out of DeviceEntry::config. The three devices give a name with points, an empty points object,
// and neither key, which must lead to three different states of `labels`.
TEST(HostConfigTest, ReadsNamesAndUnitsAsLabelsThePluginNeverSees) {
    // 64 characters of two bytes each: the limit counts characters.
    std::string longest;
    // The result is 64 characters in 128 bytes, so a check that counted bytes would refuse it.
    // With the row name_of_65_characters this holds the limit from both sides.
    for (int k = 0; k < 64; ++k) {
        longest += "\u00e9";
    }
    // The text is joined from raw literals around `longest`: the first one ends with the opening
    // quote of the name and the next one begins with its closing quote. Inside a raw literal the
    // backslashes of `Fan \"A\"` reach the parser as JSON escapes, so the label read is Fan "A"
    // with plain quotes.
    const standin::HostConfig config = parseHostConfig(R"({"devices": [
        {"dataId": 1, "address": "10.0.0.5", "name": ")" + longest +
                                                           R"(",
         "points": {"ai3000244": {"name": "Supply air", "units": "degrees-celsius"},
                    "ai3000247": {"units": "amperes"}, "bi3000253": {"name": "Fan \"A\""},
                    "bi3000271": {}}},
        {"dataId": 2, "points": {}},
        {"dataId": 3}]})",
                                                       "site.json");
    ASSERT_EQ(config.devices.size(), 3u);
    const auto& labels = config.devices[0].labels;
    // Stops the test before `labels->` is used on an empty value.
    ASSERT_TRUE(labels);
    EXPECT_EQ(labels->name, longest);
    // The expected labels, with the members in the order name, units. A member that was not
    // written is nullopt and not an empty text, and a point given as {} still has an entry, with
    // both members unset.
    const std::map<std::string, standin::PointLabel> points = {
        {"ai3000244", {"Supply air", "degrees-celsius"}},
        {"ai3000247", {std::nullopt, "amperes"}},
        {"bi3000253", {"Fan \"A\"", std::nullopt}},
        {"bi3000271", {}},
    };
    // Compares the whole map, so a point that was dropped or one that was added fails as well as a
    // wrong label.
    EXPECT_EQ(labels->points, points);
    // An empty points object is enough to make labels present, though they hold no name and no
    // points. The third device has neither key, and its labels are absent altogether.
    ASSERT_TRUE(config.devices[1].labels);
    EXPECT_FALSE(config.devices[1].labels->name);
    EXPECT_TRUE(config.devices[1].labels->points.empty());
    EXPECT_FALSE(config.devices[2].labels);
    // The entry the device's Init reads holds no label.
    for (const standin::DeviceEntry& entry : config.devices) {
        // Runs for all three devices, so the empty points object of the second must be removed
        // just like the filled one of the first.
        EXPECT_FALSE(entry.config.isMember("name"));
        EXPECT_FALSE(entry.config.isMember("points"));
    }
    // Only the label keys are taken out; the address stays in the entry for the device to read.
    EXPECT_EQ(config.devices[0].config["address"].asString(), "10.0.0.5");
}

// A device given its entry by other means than the configuration file
// refuses a bad value in the same words as the file's check.
TEST(HostConfigTest, TheDeviceBaseTellsTheApduSettingsAsTheConfigurationDoes) {
    // A null value stands for a key that is not there, since looking up a missing member of a
    // const Json::Value gives null. It yields the default and is not an error.
    EXPECT_EQ(standin::readApduTimeout(Json::Value()), std::chrono::milliseconds(3000));
    // The upper limit itself is accepted; the case 60001 below is the first value refused.
    EXPECT_EQ(standin::readApduTimeout(Json::Value(60000u)), std::chrono::milliseconds(60000));
    EXPECT_EQ(standin::readApduRetries(Json::Value()), 3u);
    // Zero is a valid count of retries, unlike a timeout of zero, which the cases below expect to
    // be refused.
    EXPECT_EQ(standin::readApduRetries(Json::Value(0u)), 0u);
    // Calls either read function and returns the text of its refusal. The parameter is generic
    // because the two functions return different types, and the result is dropped. "accepted" is
    // returned when nothing was thrown; it matches no problem text, so the comparison in the loop
    // then fails.
    const auto deviceRefusal = [](const auto& read, const Json::Value& value) {
        try {
            read(value);
        } catch (const std::invalid_argument& error) {
            return std::string(error.what());
        }
        return std::string("accepted");
    };
    // The configuration's side of the same question. `value` is pasted into the JSON as source
    // text, so a string has to arrive with its own quotes, and the single device makes the path in
    // the message begin with devices[0].
    const auto configRefusal = [](const std::string& key, const std::string& value) {
        try {
            parseHostConfig("{\"devices\": [{\"dataId\": 1, \"" + key + "\": " + value + "}]}", "site.json");
        } catch (const ConfigError& error) {
            return std::string(error.what());
        }
        return std::string("accepted");
    };
    // `value` and `text` are the same value in two forms: one for the device's function, the other
    // for the parser. They must be changed together, or the two refusals would be about different
    // inputs.
    struct Case {
        std::string key;
        Json::Value value;
        std::string text;
    };
    // Values just outside the ranges (0 and 60001 for the timeout, 11 and -1 for the retries) and
    // one of the wrong type. The timeout's text "\"3000\"" keeps its quotes so that the parser
    // sees a string too.
    for (const Case& c : {Case{"apduTimeoutMs", 0u, "0"}, Case{"apduTimeoutMs", 60001u, "60001"},
                          Case{"apduTimeoutMs", "3000", "\"3000\""}, Case{"apduRetries", 11u, "11"},
                          Case{"apduRetries", -1, "-1"}}) {
        // Any key other than apduTimeoutMs is treated as the retries, both for the function called
        // and for the expected text. A case for a third key would need this choice widened.
        const bool timeout = c.key == "apduTimeoutMs";
        const std::string problem = timeout ? deviceRefusal(standin::readApduTimeout, c.value)
                                            : deviceRefusal(standin::readApduRetries, c.value);
        // The device's message must be exactly the shared problem text, with no file or position,
        // because a device given its entry directly has neither.
        EXPECT_EQ(problem, timeout ? standin::apduTimeoutProblem() : standin::apduRetriesProblem()) << c.text;
        const std::string told = configRefusal(c.key, c.text);
        // The configuration wraps the same text: for a timeout of 0 the message is
        // "site.json:1:45: devices[0]." followed by the problem. It is searched for and not
        // compared because of that prefix. The join also requires the problem text to begin with
        // the key's name.
        EXPECT_NE(told.find("devices[0]." + problem), std::string::npos) << told;
    }
}

// Goes through loadHostConfig, which opens the file itself, while the other tests in this file
// hand text to parseHostConfig. The failure comes before any text is parsed, so there is no line
// or column to tell.
TEST(HostConfigTest, UnreadableFileIsNamedWithoutPosition) {
    const testing_support::ScratchDirectory scratch;
    // One byte over the bound, and sparse: it takes no room on the disk.
    const std::string huge = scratch.file("huge.json");
    // write() has to come first, since resize_file works only on an existing file. The size
    // becomes 64 * 1,048,576 + 1 = 67,108,865 bytes. The content is a lone brace, so a reader that
    // ignored the size would report a syntax error with a position instead.
    std::filesystem::resize_file(scratch.write("huge.json", "{"), (std::uintmax_t{64} << 20) + 1);
    const std::string hugeMessage = huge + ": cannot read: larger than 64 MiB";
    // Each path fails in its own way: missing, a directory, a device and too large. /dev/zero
    // never reaches an end, so it must be refused by its file type and not after reading it
    // through. The huge file's message is built above because its path is known only at run time.
    const struct {
        std::string path;
        std::string message;
    } unreadable[] = {
        {"no/such/site.json", "no/such/site.json: cannot read: No such file or directory"},
        {"/", "/: cannot read: Is a directory"},
        {"/dev/zero", "/dev/zero: cannot read: not a regular file"},
        {huge, hugeMessage},
    };
    for (const auto& file : unreadable) {
        try {
            standin::loadHostConfig(file.path);
            ADD_FAILURE() << file.path << " accepted";
        } catch (const ConfigError& error) {
            EXPECT_EQ(error.position().line, 0u);
            EXPECT_EQ(std::string(error.what()), file.message);
        }
    }
}

}  // namespace
