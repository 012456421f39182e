// The configuration's keys that stand for the run's options: each read
// into its typed value, used where the command line leaves its option out,
// and overruled where the command line gives it.
#include <gtest/gtest.h>

#include <string>

#include "standin/runner/config/config_error.h"
#include "standin/runner/config/config_options.h"
#include "standin/runner/config/host_config.h"

namespace {

using standin::PluginOutput;
using standin::RunnerOptions;

const char* const kAllKeys = R"({
  "http": "0.0.0.0:8080",
  "forward": "postgresql://zevo@db.site/history?passfile=/etc/zevo/pgpass",
  "hostName": "edge-1",
  "pluginOutput": "/var/log/zevo/plugin.log",
  "devices": [] })";

TEST(ConfigOptionsTest, KeysAreReadIntoTheirValues) {
    const standin::HostConfig config = standin::parseHostConfig(kAllKeys, "site.json");
    ASSERT_TRUE(config.http);
    EXPECT_EQ(toString(*config.http), "0.0.0.0:8080");
    EXPECT_EQ(config.forward, "postgresql://zevo@db.site/history?passfile=/etc/zevo/pgpass");
    EXPECT_EQ(config.hostName, "edge-1");
    EXPECT_EQ(config.pluginOutput, (PluginOutput{PluginOutput::Target::file, "/var/log/zevo/plugin.log"}));

    const standin::HostConfig none = standin::parseHostConfig(R"({"devices": []})", "site.json");
    EXPECT_FALSE(none.http || none.forward || none.hostName || none.pluginOutput);

    // A bare port is the loopback's, as --http takes it; "-" and "none"
    // are no files.
    const struct {
        const char* text;
        const char* http;
        PluginOutput pluginOutput;
    } cases[] = {
        {R"({"http": "0", "pluginOutput": "-", "devices": []})", "127.0.0.1:0", PluginOutput{}},
        {R"({"http": "9000", "pluginOutput": "none", "devices": []})", "127.0.0.1:9000",
         PluginOutput{PluginOutput::Target::discarded, ""}},
        {R"({"http": "10.0.0.2:80", "pluginOutput": "./none", "devices": []})", "10.0.0.2:80",
         PluginOutput{PluginOutput::Target::file, "./none"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const standin::HostConfig read = standin::parseHostConfig(c.text, "site.json");
        ASSERT_TRUE(read.http);
        EXPECT_EQ(toString(*read.http), c.http);
        EXPECT_EQ(read.pluginOutput, c.pluginOutput);
    }
}

TEST(ConfigOptionsTest, KeysFillWhatTheCommandLineLeavesOut) {
    const standin::HostConfig config = standin::parseHostConfig(kAllKeys, "site.json");
    const RunnerOptions options = standin::withConfigKeys(RunnerOptions{}, config, "site.json");
    ASSERT_TRUE(options.httpBind);
    EXPECT_EQ(toString(*options.httpBind), "0.0.0.0:8080");
    EXPECT_EQ(options.forwardUri, *config.forward);
    EXPECT_EQ(options.hostName, "edge-1");
    EXPECT_EQ(options.pluginOutput, config.pluginOutput);
}

TEST(ConfigOptionsTest, CommandLineWinsOverEveryKey) {
    const standin::HostConfig config = standin::parseHostConfig(kAllKeys, "site.json");
    RunnerOptions commandLine;
    commandLine.httpBind = standin::parseIpv4Endpoint("127.0.0.1:9001", 0);
    commandLine.forwardUri = "postgresql://other@db2/history";
    commandLine.hostName = "by-hand";
    commandLine.pluginOutput = PluginOutput{};
    const RunnerOptions options = standin::withConfigKeys(commandLine, config, "site.json");
    ASSERT_TRUE(options.httpBind);
    EXPECT_EQ(toString(*options.httpBind), "127.0.0.1:9001");
    EXPECT_EQ(options.forwardUri, "postgresql://other@db2/history");
    EXPECT_EQ(options.hostName, "by-hand");
    EXPECT_EQ(options.pluginOutput, PluginOutput{}) << "standard output, named on the command line";
}

// --host-name names the rows that either forward sends; with neither it
// names nothing.
TEST(ConfigOptionsTest, HostNameNeedsAForwardFromEitherPlace) {
    RunnerOptions commandLine;
    commandLine.hostName = "by-hand";
    const standin::HostConfig forwarding =
        standin::parseHostConfig(R"({"forward": "postgresql://db/site", "devices": []})", "site.json");
    EXPECT_EQ(standin::withConfigKeys(commandLine, forwarding, "site.json").hostName, "by-hand");

    const standin::HostConfig plain = standin::parseHostConfig(R"({"devices": []})", "site.json");
    try {
        standin::withConfigKeys(commandLine, plain, "site.json");
        FAIL() << "accepted";
    } catch (const standin::ConfigError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "site.json: --host-name names the rows --forward sends; it needs --forward or the key "
                  "\"forward\"");
    }
}

}  // namespace
