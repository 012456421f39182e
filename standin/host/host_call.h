// The host services' calls as text, for the --events file and for tests
// that read a round back in order: the service's name, the device's data id
// and the arguments by name, as JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "standin/host/host_services.h"

namespace standin {

struct HostCall {
    std::string service;              // the host service's name, e.g. "SendSP"
    std::uint32_t dataId = 0;         // the calling device's data id
    Json::Value args;                 // the call's arguments, by name
    std::vector<std::uint8_t> bytes;  // the record passed, for SendSP and SaveDeviceHistory
};

// One call each, under the name the device calls the service by.
namespace host_call {

HostCall initSetting(std::uint32_t dataId);
HostCall sendSP(std::uint32_t dataId, int dataType, RecordBytes record, bool delayed);
HostCall reset(std::uint32_t dataId);
HostCall checkThreshold(std::uint32_t dataId, const ThresholdCheck& check);
HostCall checkThresholdBool(std::uint32_t dataId, const BoolThresholdCheck& check);
HostCall checkAOReport(std::uint32_t dataId, const std::string& signalId, float value);
HostCall doBatchCheckThreshold(std::uint32_t dataId, const std::vector<rule_value>& rules);
HostCall saveDeviceHistory(std::uint32_t dataId, RecordBytes record);
HostCall sendReadProperty(std::uint32_t dataId, const ReadPropertyRequest& request, bool sent);
HostCall receive(std::uint32_t dataId, std::optional<std::uint32_t> value);

}  // namespace host_call

}  // namespace standin
