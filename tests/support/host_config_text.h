// Host configurations as the tests write them: devices in B mode 0, each
// polling one piece of equipment, the host bound to loopback.
#pragma once

#include <json/json.h>

#include <optional>
#include <string>

namespace testing_support {

// A configuration binding the host to `bind`, with no devices yet.
Json::Value hostConfig(const std::string& bind = "127.0.0.1:0");

// Appends device `dataId` polling `address` (no address when empty: it
// starts and polls nothing) with `apduTimeoutMs` where given, and gives it
// for any further settings.
Json::Value& addDevice(Json::Value& config, unsigned dataId, const std::string& address,
                       std::optional<unsigned> apduTimeoutMs = std::nullopt);

// `count` devices, data ids from `firstId` on, all polling `address`.
Json::Value fleetConfig(const std::string& address, unsigned firstId, unsigned count,
                        std::optional<unsigned> apduTimeoutMs = std::nullopt);

// The configuration as the text of a file.
std::string configText(const Json::Value& config);

}  // namespace testing_support
