/*
 * Makes devices the way a host would: take the plug-in's provider, create a device, Init it with a
 * JSON configuration, then hand it settings if it is to poll.
 */
#include "tests/faults/loopback_host.h"

#include <json/value.h>

#include "host/Provider.h"
#include "plugin/get_providers.h"

namespace faults {

std::string loopbackAddress(unsigned short port) {
    return "127.0.0.1:" + std::to_string(port);
}

std::unique_ptr<ZevoSocketDevice> LoopbackHost::createDevice(std::uint32_t dataId, const std::string& address,
                                                             unsigned apduTimeoutMs, bool startPolling) {
    // Fetched on the first call only; every LoopbackHost in the process shares these providers.
    static const std::vector<std::shared_ptr<Provider>> providers = get_providers();
    auto* provider = dynamic_cast<ZevoSocketDeviceProvider*>(providers.at(0).get());
    std::unique_ptr<ZevoSocketDevice> device(provider->create());

    Json::Value config(Json::objectValue);
    config["address"] = address;
    config["apduTimeoutMs"] = apduTimeoutMs;
    // Tests whether a value is set, not the value: 0 is still written, and only an unset one
    // leaves the key out.
    if (apduRetries) {
        config["apduRetries"] = *apduRetries;
    }
    device->Init(controller, dataId, config);
    if (startPolling) {
        Json::Value settings(Json::objectValue);
        settings["appSetting"]["b_mode"] = "0";
        device->InitSetting(settings);
    }
    return device;
}

}  // namespace faults
