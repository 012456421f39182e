/*
 * Builds a host configuration as a JsonCpp tree that stays editable until configText turns it into
 * text. The device array is created empty at the start, so addDevice can append to it and a
 * configuration without devices still holds an array.
 */
#include "tests/support/host_config_text.h"

namespace testing_support {

Json::Value hostConfig(const std::string& bind) {
    Json::Value config(Json::objectValue);
    config["bind"] = bind;
    config["devices"] = Json::Value(Json::arrayValue);
    return config;
}

// The returned reference is to the copy inside `config`, not to the local `device`, so later edits
// reach the configuration; it must not outlive `config`.
Json::Value& addDevice(Json::Value& config, unsigned dataId, const std::string& address,
                       std::optional<unsigned> apduTimeoutMs) {
    Json::Value device(Json::objectValue);
    device["dataId"] = dataId;
    if (!address.empty()) {
        device["address"] = address;
    }
    if (apduTimeoutMs) {
        device["apduTimeoutMs"] = *apduTimeoutMs;
    }
    device["settings"]["appSetting"]["b_mode"] = "0";
    return config["devices"].append(device);
}

Json::Value fleetConfig(const std::string& address, unsigned firstId, unsigned count,
                        std::optional<unsigned> apduTimeoutMs) {
    Json::Value config = hostConfig();
    // With `firstId` 10 and `count` 3 the ids are 10, 11 and 12; a `count` of 0 leaves the array
    // empty.
    for (unsigned k = 0; k < count; ++k) {
        addDevice(config, firstId + k, address, apduTimeoutMs);
    }
    return config;
}

std::string configText(const Json::Value& config) {
    return Json::writeString(Json::StreamWriterBuilder(), config);
}

}  // namespace testing_support
