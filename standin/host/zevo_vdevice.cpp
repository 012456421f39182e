/*
 * Forwards a device's calls to the services of the controller it was initialised with, adding the
 * device's data id. Init stores the controller and the id and fills three settings tables. Each
 * forwarding method then looks the services up anew through ZevoHostAccess::services and skips the
 * call when there are none. The direct input and output methods are neutral defaults that give
 * zero or an empty value.
 */
#include "host/ZevoVDevice.h"

#include <memory>
#include <utility>

#include "standin/host/bao_settings_config.h"
#include "standin/host/zevo_controller.h"
#include "standin/host/zevo_host_access.h"

namespace {

// Borrows the caller's bytes without copying them, so a service that needs them after its call
// must take a copy().
standin::RecordBytes recordOf(const unsigned char* data, unsigned int len) {
    return standin::RecordBytes{data, len};
}

}  // namespace

standin::HostServices* ZevoHostAccess::services(const ZevoVDevice& device) {
    // The lock ends with this function, so the raw pointer returned is good only while something
    // else keeps the controller alive. A controller that is gone or was never set gives null.
    const std::shared_ptr<ZevoController> controller = state(device).controller.lock();
    return controller ? controller->services() : nullptr;
}

// The host state is made here, not in Init, so a service lookup can dereference host_ on a device
// that was never initialised.
ZevoVDevice::ZevoVDevice()
    : dataReady_(false), roundState_(0), thresholdFlag_(false), host_(std::make_unique<ZevoHostState>()) {}

ZevoVDevice::~ZevoVDevice() = default;

int ZevoVDevice::DeviceIoControl(int /*code*/, const void* /*in*/, int /*inLen*/, void* /*out*/,
                                 int /*outLen*/, int& returned) {
    returned = 0;
    return 0;
}

void ZevoVDevice::Reset() {
    if (standin::HostServices* const host = ZevoHostAccess::services(*this)) {
        host->reset(dataId_);
    }
}

bool ZevoVDevice::InitV(ZevoVDevice* parent, unsigned int dataId, const Json::Value& config) {
    // A child device takes over its parent's controller. Without a parent the pointer is empty, so
    // service calls reach nobody and the checks give false.
    return Init(parent != nullptr ? parent->host_->controller : std::weak_ptr<ZevoController>(), dataId,
                config);
}

bool ZevoVDevice::Init(std::weak_ptr<ZevoController> controller, unsigned int dataId,
                       const Json::Value& config) {
    host_->controller = std::move(controller);
    dataId_ = dataId;
    // A key missing from config reaches these readers as a JSON null, so each must cope with one.
    standin::readBaoSettings(config["baoSettings"], baoSettings_);
    standin::readLevelMap(config["levelMap"], levelMap_);
    standin::readValueMap(config["valueMap"], valueMap_);
    return true;
}

bool ZevoVDevice::InitSetting(const Json::Value& /*setting*/) {
    if (standin::HostServices* const host = ZevoHostAccess::services(*this)) {
        host->settingsTaken(dataId_);
    }
    // True with or without a host: the setting's content is not looked at here.
    return true;
}

bool ZevoVDevice::IsSupportDevice(const std::string& deviceType) const {
    return deviceType == deviceType_;
}

int ZevoVDevice::SendSP(int dataType, const unsigned char* data, unsigned int len, bool delayed) {
    if (standin::HostServices* const host = ZevoHostAccess::services(*this)) {
        host->postRecord(dataId_, dataType, recordOf(data, len), delayed);
    }
    // The full length comes back even when no host took the record, so the result is no proof of
    // delivery.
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
    standin::HostServices* const host = ZevoHostAccess::services(*this);
    // The check holds references to the caller's strings, so it is valid only during this call.
    return host != nullptr && host->checkThreshold(dataId_, {alarmId, signalName, value, source});
}

bool ZevoVDevice::CheckThresholdBool(int alarmLevel, const std::string& signalName,
                                     const std::string& alarmId, const std::string& valueText,
                                     const std::string& description, bool active, unsigned short source) {
    standin::HostServices* const host = ZevoHostAccess::services(*this);
    return host != nullptr && host->checkThresholdBool(dataId_, {alarmLevel, signalName, alarmId, valueText,
                                                                 description, active, source});
}

bool ZevoVDevice::CheckAOReport(const std::string& signalId, float value) {
    standin::HostServices* const host = ZevoHostAccess::services(*this);
    return host != nullptr && host->checkAnalogueReport(dataId_, signalId, value);
}

bool ZevoVDevice::DoBatchCheckThreshold(const std::vector<rule_value>& ruleValues) {
    standin::HostServices* const host = ZevoHostAccess::services(*this);
    return host != nullptr && host->checkRules(dataId_, ruleValues);
}

bool ZevoVDevice::SaveDeviceHistory(const unsigned char* data, unsigned int len) {
    standin::HostServices* const host = ZevoHostAccess::services(*this);
    return host != nullptr && host->saveHistory(dataId_, recordOf(data, len));
}
