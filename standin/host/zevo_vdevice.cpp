#include "host/ZevoVDevice.h"

#include <memory>
#include <utility>

#include "standin/host/bao_settings_config.h"
#include "standin/host/zevo_controller.h"
#include "standin/host/zevo_host_access.h"

namespace {

// A call that carries a record: its length, and its bytes for the observer.
auto withRecord(const unsigned char* data, unsigned int len) {
    return [data, len](standin::HostCall& call) {
        call.args["len"] = len;
        if (data != nullptr) {
            call.bytes.assign(data, data + len);
        }
    };
}

void noArguments(standin::HostCall& /*call*/) {}

}  // namespace

standin::HostObserver* ZevoHostAccess::observer(const ZevoVDevice& device) {
    const std::shared_ptr<ZevoController> controller = state(device).controller.lock();
    return controller ? controller->observer() : nullptr;
}

ZevoVDevice::ZevoVDevice()
    : dataReady_(false), roundState_(0), thresholdFlag_(false), host_(std::make_unique<ZevoHostState>()) {}

ZevoVDevice::~ZevoVDevice() = default;

int ZevoVDevice::DeviceIoControl(int /*code*/, const void* /*in*/, int /*inLen*/, void* /*out*/,
                                 int /*outLen*/, int& returned) {
    returned = 0;
    return 0;
}

void ZevoVDevice::Reset() {
    ZevoHostAccess::report(*this, "Reset", noArguments);
}

bool ZevoVDevice::InitV(ZevoVDevice* parent, unsigned int dataId, const Json::Value& config) {
    return Init(parent != nullptr ? parent->host_->controller : std::weak_ptr<ZevoController>(), dataId,
                config);
}

bool ZevoVDevice::Init(std::weak_ptr<ZevoController> controller, unsigned int dataId,
                       const Json::Value& config) {
    host_->controller = std::move(controller);
    dataId_ = dataId;
    standin::readBaoSettings(config["baoSettings"], baoSettings_);
    standin::readLevelMap(config["levelMap"], levelMap_);
    standin::readValueMap(config["valueMap"], valueMap_);
    return true;
}

bool ZevoVDevice::InitSetting(const Json::Value& /*setting*/) {
    ZevoHostAccess::report(*this, "InitSetting", noArguments);
    return true;
}

bool ZevoVDevice::IsSupportDevice(const std::string& deviceType) const {
    return deviceType == deviceType_;
}

int ZevoVDevice::SendSP(int dataType, const unsigned char* data, unsigned int len, bool delayed) {
    ZevoHostAccess::report(*this, "SendSP", [&](standin::HostCall& call) {
        withRecord(data, len)(call);
        call.args["dataType"] = dataType;
        call.args["delayed"] = delayed;
    });
    return static_cast<int>(len);
}

int ZevoVDevice::SendDelayData(int /*dataType*/) {
    return 0;
}

int ZevoVDevice::SendDoData(int /*index*/, char /*value*/) {
    return 0;
}

int ZevoVDevice::ReadDi(int /*index*/) {
    return 0;
}

float ZevoVDevice::ReadAi(int /*index*/) {
    return 0.0f;
}

Json::Value ZevoVDevice::Get_SP_Value(unsigned int /*index*/, const std::string& /*name*/) {
    return Json::Value();
}

bool ZevoVDevice::CheckThreshold(const std::string& alarmId, const std::string& signalName,
                                 const float& value, int source) {
    return ZevoHostAccess::report(*this, "CheckThreshold", [&](standin::HostCall& call) {
        call.args["alarmId"] = alarmId;
        call.args["signalName"] = signalName;
        call.args["value"] = value;
        call.args["source"] = source;
    });
}

bool ZevoVDevice::CheckThresholdBool(int alarmLevel, const std::string& signalName,
                                     const std::string& alarmId, const std::string& valueText,
                                     const std::string& description, bool active, unsigned short source) {
    return ZevoHostAccess::report(*this, "CheckThresholdBool", [&](standin::HostCall& call) {
        call.args["alarmLevel"] = alarmLevel;
        call.args["signalName"] = signalName;
        call.args["alarmId"] = alarmId;
        call.args["value"] = valueText;
        call.args["description"] = description;
        call.args["active"] = active;
        call.args["source"] = source;
    });
}

bool ZevoVDevice::CheckAOReport(const std::string& signalId, float value) {
    return ZevoHostAccess::report(*this, "CheckAOReport", [&](standin::HostCall& call) {
        call.args["signalId"] = signalId;
        call.args["value"] = value;
    });
}

bool ZevoVDevice::DoBatchCheckThreshold(const std::vector<rule_value>& ruleValues) {
    return ZevoHostAccess::report(*this, "DoBatchCheckThreshold", [&](standin::HostCall& call) {
        Json::Value& rules = call.args["ruleValues"] = Json::Value(Json::arrayValue);
        for (const rule_value& rule : ruleValues) {
            Json::Value entry(Json::objectValue);
            entry["ruleId"] = rule.ruleId;
            entry["signalId"] = rule.signalId;
            entry["value"] = rule.value;
            entry["description"] = rule.description;
            entry["level"] = rule.level;
            rules.append(std::move(entry));
        }
    });
}

bool ZevoVDevice::SaveDeviceHistory(const unsigned char* data, unsigned int len) {
    return ZevoHostAccess::report(*this, "SaveDeviceHistory", withRecord(data, len));
}
