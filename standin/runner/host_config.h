// The runner's configuration file: the host's own socket and one entry per
// device, checked in full before any device is created.
//
//   { "bind": "0.0.0.0:0",
//     "devices": [ { "dataId": 300, "address": "127.0.0.1:47808",
//                    "apduTimeoutMs": 3000, "settings": { ... },
//                    "baoSettings": { ... }, "levelMap": { ... },
//                    "valueMap": { ... } } ] }
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

namespace standin {

struct DeviceEntry {
    std::uint32_t dataId = 0;
    // The whole entry: the host's device bases read their part of it
    // ("address", "apduTimeoutMs", the tables) in Init.
    Json::Value config;
    // What the device's InitSetting receives; an empty object when the
    // entry has none.
    Json::Value settings;
};

struct HostConfig {
    std::string bind = "0.0.0.0:0";
    std::vector<DeviceEntry> devices;
};

// Both throw ConfigError naming the file, the line and column of the value
// at fault, and what is wrong with it.
HostConfig loadHostConfig(const std::string& path);
HostConfig parseHostConfig(const std::string& text, const std::string& fileName);

}  // namespace standin
