// What a reload makes of a configuration file that differs from the one
// the host runs: which devices it adds, removes and restarts, and what it
// keeps as running because it cannot change while the host runs.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "standin/runner/config/command_line.h"
#include "standin/runner/config/config_change.h"
#include "standin/runner/config/config_options.h"
#include "standin/runner/config/host_config.h"

namespace {

using standin::ConfigChange;
using standin::DeviceEntry;
using standin::HostConfig;
using standin::parseHostConfig;

HostConfig parsed(const std::string& text) {
    return parseHostConfig(text, "site.json");
}

std::vector<std::uint32_t> dataIdsOf(const std::vector<DeviceEntry>& entries) {
    std::vector<std::uint32_t> dataIds;
    for (const DeviceEntry& entry : entries) {
        dataIds.push_back(entry.dataId);
    }
    return dataIds;
}

const char* const kRunning = R"({"bind": "127.0.0.1:0", "devices": [
    {"dataId": 1, "address": "127.0.0.1:47801", "apduTimeoutMs": 3000},
    {"dataId": 2, "address": "127.0.0.1:47802"},
    {"dataId": 3, "address": "127.0.0.1:47803", "settings": {"BMode": 0}},
    {"dataId": 4, "deviceInstance": 389004}]})";

struct ReloadCase {
    const char* name;
    std::string loaded;
    std::vector<std::uint32_t> added;
    std::vector<std::uint32_t> changed;
    std::set<std::uint32_t> removed;
    // The data ids of the configuration in force afterwards.
    std::set<std::uint32_t> inForce;
    // A part of each line kept as running, in order.
    std::vector<std::string> kept;
};

std::ostream& operator<<(std::ostream& out, const ReloadCase& reload) {
    return out << reload.name;
}

class ConfigChangeTest : public testing::TestWithParam<ReloadCase> {};

TEST_P(ConfigChangeTest, AddsRemovesRestartsAndKeepsWhatCannotChange) {
    const ReloadCase& reload = GetParam();
    const ConfigChange change = standin::compareConfigs(parsed(kRunning), parsed(reload.loaded));
    EXPECT_EQ(dataIdsOf(change.added), reload.added);
    EXPECT_EQ(dataIdsOf(change.changed), reload.changed);
    EXPECT_EQ(change.removed, reload.removed);
    const std::vector<std::uint32_t> inForce = dataIdsOf(change.inForce.devices);
    EXPECT_EQ(std::set<std::uint32_t>(inForce.begin(), inForce.end()), reload.inForce);
    EXPECT_EQ(inForce.size(), reload.inForce.size()) << "a data id twice";
    ASSERT_EQ(change.keptAsRunning.size(), reload.kept.size())
        << testing::PrintToString(change.keptAsRunning);
    for (std::size_t i = 0; i < reload.kept.size(); ++i) {
        EXPECT_NE(change.keptAsRunning[i].find(reload.kept[i]), std::string::npos) << change.keptAsRunning[i];
    }
    EXPECT_EQ(change.changesDevices(),
              !reload.added.empty() || !reload.changed.empty() || !reload.removed.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Reloads, ConfigChangeTest,
    testing::Values(
        // Spacing and the order of keys are no change.
        ReloadCase{"same_entries_written_otherwise",
                   R"({"devices": [{"dataId": 4, "deviceInstance": 389004},
                      {"address": "127.0.0.1:47801", "dataId": 1, "apduTimeoutMs": 3000},
                      {"dataId": 3, "settings": {"BMode": 0}, "address": "127.0.0.1:47803"},
                      {"dataId": 2, "address": "127.0.0.1:47802"}], "bind": "127.0.0.1:0"})",
                   {},
                   {},
                   {},
                   {1, 2, 3, 4},
                   {}},
        ReloadCase{"add_remove_change_keep",
                   R"({"bind": "127.0.0.1:0", "devices": [
                      {"dataId": 1, "address": "127.0.0.1:47801", "apduTimeoutMs": 3000},
                      {"dataId": 3, "address": "127.0.0.1:47809", "settings": {"BMode": 0}},
                      {"dataId": 5, "address": "127.0.0.1:47805"},
                      {"dataId": 4, "deviceInstance": 389004}]})",
                   {5},
                   {3},
                   {2},
                   {1, 3, 4, 5},
                   {}},
        // A value of the entry the host itself reads, and one only the
        // plug-in reads, are changes alike; so is a key added.
        ReloadCase{"timeout_settings_and_new_key",
                   R"({"bind": "127.0.0.1:0", "devices": [
                      {"dataId": 1, "address": "127.0.0.1:47801", "apduTimeoutMs": 4000},
                      {"dataId": 2, "address": "127.0.0.1:47802", "apduRetries": 1},
                      {"dataId": 3, "address": "127.0.0.1:47803", "settings": {"BMode": 1}},
                      {"dataId": 4, "deviceInstance": 389004}]})",
                   {},
                   {1, 2, 3},
                   {},
                   {1, 2, 3, 4},
                   {}},
        // Labels, which the device does not read, are changes too: a name
        // given, and a point's units given.
        ReloadCase{"names_and_units",
                   R"({"bind": "127.0.0.1:0", "devices": [
                      {"dataId": 1, "address": "127.0.0.1:47801", "apduTimeoutMs": 3000, "name": "AHU-1"},
                      {"dataId": 2, "address": "127.0.0.1:47802", "points": {"ai3000244": {"units": "volts"}}},
                      {"dataId": 3, "address": "127.0.0.1:47803", "settings": {"BMode": 0}},
                      {"dataId": 4, "deviceInstance": 389004}]})",
                   {},
                   {1, 2},
                   {},
                   {1, 2, 3, 4},
                   {}},
        ReloadCase{"every_device_gone",
                   R"({"bind": "127.0.0.1:0", "devices": [{"dataId": 4, "deviceInstance": 389004}]})",
                   {},
                   {},
                   {1, 2, 3},
                   {4},
                   {}},
        // The host's socket and the search by instance stay as started.
        ReloadCase{"host_settings_that_cannot_change",
                   R"({"bind": "127.0.0.1:47999", "whoIs": "127.0.0.1:47808", "discoveryTimeoutMs": 500,
                      "devices": [
                      {"dataId": 1, "address": "127.0.0.1:47801", "apduTimeoutMs": 3000},
                      {"dataId": 2, "address": "127.0.0.1:47802"},
                      {"dataId": 3, "address": "127.0.0.1:47803", "settings": {"BMode": 0}},
                      {"dataId": 4, "deviceInstance": 389004}]})",
                   {},
                   {},
                   {},
                   {1, 2, 3, 4},
                   {"bind cannot change while the host runs; it keeps \"127.0.0.1:0\"",
                    "whoIs cannot change while the host runs; it keeps the broadcast of the bound network",
                    "discoveryTimeoutMs cannot change while the host runs; it keeps 3000"}},
        ReloadCase{"entries_by_instance_stay_as_started",
                   R"({"bind": "127.0.0.1:0", "devices": [
                      {"dataId": 1, "deviceInstance": 389001},
                      {"dataId": 2, "address": "127.0.0.1:47802"},
                      {"dataId": 3, "address": "127.0.0.1:47803", "settings": {"BMode": 0}},
                      {"dataId": 6, "deviceInstance": 389006}]})",
                   {},
                   {},
                   {},
                   {1, 2, 3, 4},
                   {"data id 1: an entry by deviceInstance cannot be added or changed while the host runs; "
                    "it runs on as it was",
                    "data id 6: an entry by deviceInstance cannot be added or changed while the host runs; "
                    "it is not added",
                    "data id 4: an entry by deviceInstance cannot be removed while the host runs"}}),
    [](const testing::TestParamInfo<ReloadCase>& info) { return std::string(info.param.name); });

// The run's options from the file's keys are made at the start: a change
// of one is told and not taken, unless the command line gives the option,
// whose value stays as it was whatever the key says.
TEST(OptionsKeptAsRunningTest, KeyChangesAreToldUnlessTheCommandLineGivesTheOption) {
    const char* const running = R"({"http": "127.0.0.1:8080", "pluginOutput": "none", "devices": []})";
    struct Case {
        const char* name;
        std::string loaded;
        bool httpOnCommandLine;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"same keys", running, false, {}},
        {"every key changed",
         R"({"http": "9090", "forward": "postgresql://zevo@db/history", "hostName": "edge-2",
             "pluginOutput": "plugin.log", "devices": []})",
         false,
         {"http cannot change while the host runs; it keeps the live view at 127.0.0.1:8080 until",
          "forward cannot change while the host runs; it keeps not forwarding until",
          "hostName cannot change while the host runs; it keeps the machine's host name until",
          "pluginOutput cannot change while the host runs; it keeps \"none\" until"}},
        {"keys left out",
         R"({"devices": []})",
         false,
         {"http cannot change while the host runs; it keeps the live view at 127.0.0.1:8080",
          "pluginOutput cannot change while the host runs; it keeps \"none\""}},
        {"http given on the command line",
         R"({"http": "9090", "pluginOutput": "none", "devices": []})",
         true,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::RunnerOptions commandLine;
        commandLine.configPath = "site.json";
        if (c.httpOnCommandLine) {
            commandLine.httpBind = standin::Ipv4Endpoint{0x7f000001, 8080};
        }
        const standin::RunnerOptions before =
            standin::withConfigKeys(commandLine, parsed(running), "site.json");
        const standin::RunnerOptions after =
            standin::withConfigKeys(commandLine, parsed(c.loaded), "site.json");
        const std::vector<std::string> kept = standin::optionsKeptAsRunning(before, after);
        ASSERT_EQ(kept.size(), c.kept.size()) << testing::PrintToString(kept);
        for (std::size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(kept[i].rfind(c.kept[i], 0), 0u) << kept[i];
        }
    }
}

}  // namespace
