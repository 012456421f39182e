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
#include "standin/host/host_services.h"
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

    // The services of the device's controller; null for a device never
    // initialised, whose calls reach nobody and give false.
    static standin::HostServices* services(const ZevoVDevice& device);

    // Tells the device's host why its last request got no value, when its
    // session knows.
    static void reportReadFailure(const ZevoBacNetDevice& device);
};
