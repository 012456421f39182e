// The host's device base: initialisation, the host services a device calls
// (posting, thresholds, reports, history) and the host state those services
// share with the device.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>
#include <boost/date_time/posix_time/ptime.hpp>

#include "host/VDeviceInterface.h"
#include "host/host_api.h"
#include "host/rule_value.h"

class ZevoController;
// What the host keeps of each device for itself; only the host knows it.
struct ZevoHostState;

class ZEVO_HOST_API ZevoVDevice : public VDeviceInterface {
public:
    // Per-signal settings of analogue change reports, with the state of the
    // last report sent. Every field of a new record is zero.
    struct BAOSetting {
        bool absoluteEnabled = false;
        float absoluteThreshold = 0.0f;
        bool percentEnabled = false;
        float percentThreshold = 0.0f;
        bool periodicEnabled = false;
        float periodMinutes = 0.0f;
        std::uint32_t lastReportTime = 0;
        float lastReportValue = 0.0f;
    };

    ZevoVDevice();
    ~ZevoVDevice() override;

    int DeviceIoControl(int code, const void* in, int inLen, void* out, int outLen, int& returned) override;

    virtual void Reset();
    virtual bool InitV(ZevoVDevice* parent, unsigned int dataId, const Json::Value& config);
    virtual bool Init(std::weak_ptr<ZevoController> controller, unsigned int dataId,
                      const Json::Value& config);
    virtual bool InitSetting(const Json::Value& setting);
    virtual bool IsSupportDevice(const std::string& deviceType) const;

    virtual std::shared_ptr<ZevoVDevice> GetChildVDevice(unsigned int /*index*/) {
        return std::shared_ptr<ZevoVDevice>();
    }

    virtual std::vector<std::shared_ptr<ZevoVDevice>> GetAllChildVDevices() {
        return std::vector<std::shared_ptr<ZevoVDevice>>();
    }

    virtual int SendSP(int dataType, const unsigned char* data, unsigned int len, bool delayed);
    virtual int SendDelayData(int dataType);
    virtual int SendDoData(int index, char value);
    virtual int ReadDi(int index);
    virtual float ReadAi(int index);
    virtual Json::Value Get_SP_Value(unsigned int index, const std::string& name);

    // Host services of a round. Their results tell whether the host took
    // the call; the batch result tells whether any rule fired.
    bool CheckThreshold(const std::string& alarmId, const std::string& signalName, const float& value,
                        int source);
    bool CheckThresholdBool(int alarmLevel, const std::string& signalName, const std::string& alarmId,
                            const std::string& valueText, const std::string& description, bool active,
                            unsigned short source);
    bool CheckAOReport(const std::string& signalId, float value);
    bool DoBatchCheckThreshold(const std::vector<rule_value>& ruleValues);
    bool SaveDeviceHistory(const unsigned char* data, unsigned int len);

protected:
    bool dataReady_;
    std::map<std::string, BAOSetting> baoSettings_;
    std::map<std::string, int> levelMap_;
    std::map<std::string, float> valueMap_;
    std::uint16_t roundState_;
    boost::posix_time::ptime roundTime_;
    std::vector<rule_value> ruleValues_;
    bool thresholdFlag_;
    std::unique_ptr<ZevoHostState> host_;
};
