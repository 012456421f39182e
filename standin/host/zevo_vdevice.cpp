#include "host/ZevoVDevice.h"

#include <utility>

#include "standin/host/bao_settings_config.h"
#include "standin/host/zevo_controller.h"
#include "standin/host/zevo_host_access.h"

namespace {

standin::HostCall makeCall(std::string service, Json::Value args)
{
    standin::HostCall call;
    call.service = std::move(service);
    call.args = std::move(args);
    return call;
}

standin::HostCall recordCall(std::string service, const unsigned char* data, unsigned int len)
{
    Json::Value args(Json::objectValue);
    args["len"] = len;
    standin::HostCall call = makeCall(std::move(service), std::move(args));
    if (data != nullptr) {
        call.bytes.assign(data, data + len);
    }
    return call;
}

}  // namespace

bool ZevoHostAccess::report(const ZevoVDevice& device, standin::HostCall call)
{
    const std::shared_ptr<ZevoController> controller = device.controller_.lock();
    if (!controller || controller->observer() == nullptr) {
        return false;
    }
    call.dataId = device.dataId_;
    return controller->observer()->onHostCall(call);
}

void ZevoHostAccess::reportBacnet(const ZevoVDevice& device, standin::HostCall call)
{
    const std::shared_ptr<ZevoController> controller = device.controller_.lock();
    if (controller && controller->observer() != nullptr && controller->observer()->observesBacnet()) {
        call.dataId = device.dataId_;
        controller->observer()->onHostCall(call);
    }
}

ZevoVDevice::ZevoVDevice() : dataReady_(false), roundState_(0), thresholdFlag_(false) {}

ZevoVDevice::~ZevoVDevice() = default;

int ZevoVDevice::DeviceIoControl(int /*code*/, const void* /*in*/, int /*inLen*/, void* /*out*/,
                                 int /*outLen*/, int& returned)
{
    returned = 0;
    return 0;
}

void ZevoVDevice::Reset()
{
    ZevoHostAccess::report(*this, makeCall("Reset", Json::Value(Json::objectValue)));
}

bool ZevoVDevice::InitV(ZevoVDevice* parent, unsigned int dataId, const Json::Value& config)
{
    return Init(parent != nullptr ? parent->controller_ : std::weak_ptr<ZevoController>(), dataId,
                config);
}

bool ZevoVDevice::Init(std::weak_ptr<ZevoController> controller, unsigned int dataId,
                       const Json::Value& config)
{
    controller_ = std::move(controller);
    dataId_ = dataId;
    standin::readBaoSettings(config["baoSettings"], baoSettings_);
    standin::readLevelMap(config["levelMap"], levelMap_);
    standin::readValueMap(config["valueMap"], valueMap_);
    return true;
}

bool ZevoVDevice::InitSetting(const Json::Value& /*setting*/)
{
    Json::Value args(Json::objectValue);
    ZevoHostAccess::report(*this, makeCall("InitSetting", std::move(args)));
    return true;
}

bool ZevoVDevice::IsSupportDevice(const std::string& deviceType) const
{
    return deviceType == deviceType_;
}

int ZevoVDevice::SendSP(int dataType, const unsigned char* data, unsigned int len, bool delayed)
{
    standin::HostCall call = recordCall("SendSP", data, len);
    call.args["dataType"] = dataType;
    call.args["delayed"] = delayed;
    ZevoHostAccess::report(*this, std::move(call));
    return static_cast<int>(len);
}

int ZevoVDevice::SendDelayData(int /*dataType*/) { return 0; }

int ZevoVDevice::SendDoData(int /*index*/, char /*value*/) { return 0; }

int ZevoVDevice::ReadDi(int /*index*/) { return 0; }

float ZevoVDevice::ReadAi(int /*index*/) { return 0.0f; }

Json::Value ZevoVDevice::Get_SP_Value(unsigned int /*index*/, const std::string& /*name*/)
{
    return Json::Value();
}

bool ZevoVDevice::CheckThreshold(const std::string& alarmId, const std::string& signalName,
                                 const float& value, int source)
{
    Json::Value args(Json::objectValue);
    args["alarmId"] = alarmId;
    args["signalName"] = signalName;
    args["value"] = value;
    args["source"] = source;
    return ZevoHostAccess::report(*this, makeCall("CheckThreshold", std::move(args)));
}

bool ZevoVDevice::CheckThresholdBool(int alarmLevel, const std::string& signalName,
                                     const std::string& alarmId, const std::string& valueText,
                                     const std::string& description, bool active,
                                     unsigned short source)
{
    Json::Value args(Json::objectValue);
    args["alarmLevel"] = alarmLevel;
    args["signalName"] = signalName;
    args["alarmId"] = alarmId;
    args["value"] = valueText;
    args["description"] = description;
    args["active"] = active;
    args["source"] = source;
    return ZevoHostAccess::report(*this, makeCall("CheckThresholdBool", std::move(args)));
}

bool ZevoVDevice::CheckAOReport(const std::string& signalId, float value)
{
    Json::Value args(Json::objectValue);
    args["signalId"] = signalId;
    args["value"] = value;
    return ZevoHostAccess::report(*this, makeCall("CheckAOReport", std::move(args)));
}

bool ZevoVDevice::DoBatchCheckThreshold(const std::vector<rule_value>& ruleValues)
{
    Json::Value rules(Json::arrayValue);
    for (const rule_value& rule : ruleValues) {
        Json::Value entry(Json::objectValue);
        entry["ruleId"] = rule.ruleId;
        entry["signalId"] = rule.signalId;
        entry["value"] = rule.value;
        entry["description"] = rule.description;
        entry["level"] = rule.level;
        rules.append(std::move(entry));
    }
    Json::Value args(Json::objectValue);
    args["ruleValues"] = std::move(rules);
    return ZevoHostAccess::report(*this, makeCall("DoBatchCheckThreshold", std::move(args)));
}

bool ZevoVDevice::SaveDeviceHistory(const unsigned char* data, unsigned int len)
{
    return ZevoHostAccess::report(*this, recordCall("SaveDeviceHistory", data, len));
}
