// The host's own access to the state it keeps in its device bases: the
// runner fills settings tables and queues, tests read what a round left.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/ZevoBacNetDevice.h"
#include "standin/host/host_observer.h"

class ZevoHostAccess {
public:
    static bool dataReady(const ZevoVDevice& device) { return device.dataReady_; }
    static bool thresholdFlag(const ZevoVDevice& device) { return device.thresholdFlag_; }
    static std::uint16_t roundState(const ZevoVDevice& device) { return device.roundState_; }
    static boost::posix_time::ptime roundTime(const ZevoVDevice& device) { return device.roundTime_; }
    static const std::string& peerAddress(const ZevoSocketDevice& device) { return device.peerAddress_; }
    static bool socketFlag(const ZevoSocketDevice& device) { return device.socketFlag_; }

    static std::vector<rule_value>& ruleValues(ZevoVDevice& device) { return device.ruleValues_; }
    static std::map<std::string, ZevoVDevice::BAOSetting>& baoSettings(ZevoVDevice& device)
    {
        return device.baoSettings_;
    }
    static std::map<std::string, int>& levelMap(ZevoVDevice& device) { return device.levelMap_; }
    static std::map<std::string, float>& valueMap(ZevoVDevice& device) { return device.valueMap_; }

    // Hands a service call to the observer of the device's controller.
    // Without a controller (a device never initialised) nobody listens and
    // the result is false.
    static bool report(const ZevoVDevice& device, standin::HostCall call);

    // The same for the BACnet client's calls, which reach only an observer
    // that asks for them.
    static void reportBacnet(const ZevoVDevice& device, standin::HostCall call);
};
