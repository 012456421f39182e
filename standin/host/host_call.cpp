/*
 * Builds the HostCall that describes one service call: the service's name, the device's data id
 * and the arguments as a JSON object. Each builder starts from the same helper and adds its own
 * arguments; the two calls that carry a record share a second helper for its length and bytes.
 * Nothing is sent or written here. The service names and argument keys are the text that readers
 * of these calls match on, so changing one changes the output.
 */
#include "standin/host/host_call.h"

#include <utility>

namespace standin::host_call {
namespace {

// Sets args to an empty object rather than leaving it null, so a call without arguments, such as
// Reset, shows {}.
HostCall named(const char* service, std::uint32_t dataId) {
    HostCall call;
    call.service = service;
    call.dataId = dataId;
    call.args = Json::Value(Json::objectValue);
    return call;
}

// A call that carries a record: its length, and its bytes.
HostCall withRecord(const char* service, std::uint32_t dataId, RecordBytes record) {
    HostCall call = named(service, dataId);
    // Only the length goes into the JSON; the record itself travels in bytes.
    call.args["len"] = static_cast<unsigned>(record.size);
    call.bytes = record.copy();
    return call;
}

}  // namespace

HostCall initSetting(std::uint32_t dataId) {
    return named("InitSetting", dataId);
}

HostCall sendSP(std::uint32_t dataId, int dataType, RecordBytes record, bool delayed) {
    HostCall call = withRecord("SendSP", dataId, record);
    call.args["dataType"] = dataType;
    call.args["delayed"] = delayed;
    return call;
}

HostCall reset(std::uint32_t dataId) {
    return named("Reset", dataId);
}

HostCall checkThreshold(std::uint32_t dataId, const ThresholdCheck& check) {
    HostCall call = named("CheckThreshold", dataId);
    call.args["alarmId"] = check.alarmId;
    call.args["signalName"] = check.signalName;
    call.args["value"] = check.value;
    call.args["source"] = check.source;
    return call;
}

HostCall checkThresholdBool(std::uint32_t dataId, const BoolThresholdCheck& check) {
    HostCall call = named("CheckThresholdBool", dataId);
    call.args["alarmLevel"] = check.alarmLevel;
    call.args["signalName"] = check.signalName;
    call.args["alarmId"] = check.alarmId;
    // The text form goes under the key "value", beside the separate "active" flag.
    call.args["value"] = check.valueText;
    call.args["description"] = check.description;
    call.args["active"] = check.active;
    call.args["source"] = check.source;
    return call;
}

HostCall checkAOReport(std::uint32_t dataId, const std::string& signalId, float value) {
    HostCall call = named("CheckAOReport", dataId);
    call.args["signalId"] = signalId;
    // JSON numbers are doubles, so the single is widened: 0.1 is kept as 0.10000000149011612.
    call.args["value"] = value;
    return call;
}

HostCall doBatchCheckThreshold(std::uint32_t dataId, const std::vector<rule_value>& rules) {
    HostCall call = named("DoBatchCheckThreshold", dataId);
    // The array is assigned before the loop so that an empty batch shows [] and not null. entries
    // refers to the element inside call.args, so the appends below land in the call itself, in the
    // order of the rules.
    Json::Value& entries = call.args["ruleValues"] = Json::Value(Json::arrayValue);
    for (const rule_value& rule : rules) {
        Json::Value entry(Json::objectValue);
        entry["ruleId"] = rule.ruleId;
        entry["signalId"] = rule.signalId;
        entry["value"] = rule.value;
        entry["description"] = rule.description;
        entry["level"] = rule.level;
        entries.append(std::move(entry));
    }
    return call;
}

HostCall saveDeviceHistory(std::uint32_t dataId, RecordBytes record) {
    return withRecord("SaveDeviceHistory", dataId, record);
}

HostCall sendReadProperty(std::uint32_t dataId, const ReadPropertyRequest& request, bool sent) {
    HostCall call = named("Send_Read_Property_Request_Address", dataId);
    // Object type and property are recorded as their enum numbers, not as names.
    call.args["objectType"] = static_cast<unsigned>(request.objectType);
    call.args["instance"] = request.instance;
    call.args["property"] = static_cast<unsigned>(request.property);
    call.args["arrayIndex"] = request.arrayIndex;
    call.args["sent"] = sent;
    return call;
}

HostCall receive(std::uint32_t dataId, std::optional<std::uint32_t> value) {
    HostCall call = named("Receive", dataId);
    // "value" is present only when an answer came, so a received 0 stays distinct from no answer:
    // the first gives received true with value 0, the second just received false.
    call.args["received"] = value.has_value();
    if (value) {
        call.args["value"] = *value;
    }
    return call;
}

}  // namespace standin::host_call
