// The runner's configuration file: the host's own socket and one entry per
// device, checked in full before any device is created.
//
//   { "bind": "0.0.0.0:0", "whoIs": "192.168.1.255", "discoveryTimeoutMs": 3000,
//     "devices": [ { "dataId": 300, "address": "127.0.0.1:47808", "name": "AHU-1",
//                    "points": { "ai3000244": { "name": "Room", "units": "degrees-celsius" } },
//                    "apduTimeoutMs": 3000, "apduRetries": 3, "settings": { ... },
//                    "baoSettings": { ... }, "levelMap": { ... },
//                    "valueMap": { ... } },
//                  { "dataId": 301, "deviceInstance": 389001 } ],
//     "http": "8080", "forward": "postgresql://zevo@db.site/history?passfile=/etc/zevo/pgpass",
//     "hostName": "edge-1", "pluginOutput": "none" }
//
// The keys of the run's own options (http, forward, hostName,
// pluginOutput) stand for --http, --forward, --host-name and
// --plugin-output, so that a service needs no command line of its own;
// an option given on the command line wins over its key.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <json/value.h>

#include "standin/bacnet/client/ipv4_endpoint.h"
#include "standin/live/device_labels.h"
#include "standin/runner/config/plugin_output.h"

namespace standin {

struct DeviceEntry {
    std::uint32_t dataId = 0;
    // The entry but its labels: the host's device bases read their part
    // of it ("address", "apduTimeoutMs", "apduRetries", the tables) in
    // Init.
    Json::Value config;
    // What the device's InitSetting receives; an empty object when the
    // entry has none.
    Json::Value settings;
    // A device found by Who-Is for its instance, in place of an address.
    std::optional<std::uint32_t> deviceInstance;
    // Its "name" and "points"; null when it has neither. Shared, so that
    // what shows them copies a pointer, not the texts.
    std::shared_ptr<const DeviceLabels> labels;
};

struct HostConfig {
    // The host's own socket: any interface, any free port by default.
    Ipv4Endpoint bind;
    // Where the Who-Is for devices by instance goes; none: the directed
    // broadcast of the bound interface, port 47808.
    std::optional<Ipv4Endpoint> whoIs;
    // How long the first Who-Is waits for the I-Am of each instance.
    std::chrono::milliseconds discoveryTimeout{3000};
    std::vector<DeviceEntry> devices;
    // The live view's address ("http", as --http); none: no live view.
    std::optional<Ipv4Endpoint> http;
    // The PostgreSQL server the history is forwarded to ("forward", as
    // --forward): a libpq connection string that holds no password.
    std::optional<std::string> forward;
    // The host column of the forwarded rows ("hostName", as --host-name);
    // only with "forward".
    std::optional<std::string> hostName;
    // Where the plug-in's lines go ("pluginOutput", as --plugin-output).
    std::optional<PluginOutput> pluginOutput;
};

// The keys the reader takes at the file's top level and in each device
// entry; any other is refused. host_config_keys.txt, the source of the
// file's reference, tells each.
const std::set<std::string>& hostConfigKeys();
const std::set<std::string>& deviceConfigKeys();
// The members of a point's labels in a device's "points".
const std::set<std::string>& pointLabelKeys();

// Both throw ConfigError naming the file, the line and column of the value
// at fault, and what is wrong with it.
HostConfig loadHostConfig(const std::string& path);
HostConfig parseHostConfig(const std::string& text, const std::string& fileName);

}  // namespace standin
