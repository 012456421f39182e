// The host's own access to the state it keeps in its device bases: the
// runner fills settings tables and queues, tests read what a round left.
//
// The contract headers befriend nobody: the host reaches the members it
// shares with its devices as a class derived from the device bases may,
// through pointers to the members, and its own state through the opaque
// handle those bases carry.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/ZevoBacNetDevice.h"
#include "standin/host/host_observer.h"
#include "standin/host/zevo_host_state.h"

// Never an object: deriving from the deepest base only grants the access.
class ZevoHostAccess : private ZevoBacNetDevice {
public:
    ZevoHostAccess() = delete;

    static bool dataReady(const ZevoVDevice& device) { return device.*&ZevoHostAccess::dataReady_; }
    static bool thresholdFlag(const ZevoVDevice& device) { return device.*&ZevoHostAccess::thresholdFlag_; }
    static std::uint16_t roundState(const ZevoVDevice& device) {
        return device.*&ZevoHostAccess::roundState_;
    }
    static boost::posix_time::ptime roundTime(const ZevoVDevice& device) {
        return device.*&ZevoHostAccess::roundTime_;
    }
    static const std::string& peerAddress(const ZevoSocketDevice& device) {
        return device.*&ZevoHostAccess::peerAddress_;
    }
    static bool socketFlag(const ZevoSocketDevice& device) { return device.*&ZevoHostAccess::socketFlag_; }

    // The host's own state of the device; every device base makes one.
    static ZevoHostState& state(const ZevoVDevice& device) { return *(device.*&ZevoHostAccess::host_); }

    // Ends the BACnet wait of a device that is about to be destroyed, and
    // its later requests; nothing for a device without a session.
    static void cancelBacnet(ZevoSocketDevice& device);

    static std::vector<rule_value>& ruleValues(ZevoVDevice& device) {
        return device.*&ZevoHostAccess::ruleValues_;
    }
    static std::map<std::string, ZevoVDevice::BAOSetting>& baoSettings(ZevoVDevice& device) {
        return device.*&ZevoHostAccess::baoSettings_;
    }
    static std::map<std::string, int>& levelMap(ZevoVDevice& device) {
        return device.*&ZevoHostAccess::levelMap_;
    }
    static std::map<std::string, float>& valueMap(ZevoVDevice& device) {
        return device.*&ZevoHostAccess::valueMap_;
    }

    // The observer of the device's controller; null for a device never
    // initialised, which nobody listens to.
    static standin::HostObserver* observer(const ZevoVDevice& device);

    // Hands a service call to that observer, with `fill` writing the call's
    // arguments only when somebody listens. The observer's result, false
    // when nobody does. BACnet calls reach only an observer that asks for
    // them.
    template <typename Fill>
    static bool report(const ZevoVDevice& device, const char* service, Fill fill) {
        return reportTo(observer(device), device, service, fill);
    }

    template <typename Fill>
    static void reportBacnet(const ZevoVDevice& device, const char* service, Fill fill) {
        standin::HostObserver* const listener = observer(device);
        if (listener != nullptr && listener->observesBacnet()) {
            reportTo(listener, device, service, fill);
        }
    }

    // Tells the device's observer why its last request got no value, when
    // its session knows.
    static void reportReadFailure(const ZevoBacNetDevice& device);

private:
    template <typename Fill>
    static bool reportTo(standin::HostObserver* listener, const ZevoVDevice& device, const char* service,
                         Fill& fill) {
        if (listener == nullptr) {
            return false;
        }
        standin::HostCall call;
        call.service = service;
        call.dataId = device.*&ZevoHostAccess::dataId_;
        call.args = Json::Value(Json::objectValue);
        fill(call);
        return listener->onHostCall(call);
    }
};
