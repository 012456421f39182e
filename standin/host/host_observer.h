// Where the stand-in host's services report. The runner installs one that
// writes records, events and history; tests install one that records every
// call so that they can read a round back in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "standin/bacnet/client/read_failure.h"

namespace standin {

struct HostCall {
    std::string service;              // the host service's name, e.g. "SendSP"
    std::uint32_t dataId = 0;         // the calling device's data id
    Json::Value args;                 // the call's arguments, by name
    std::vector<std::uint8_t> bytes;  // the record passed, for SendSP and SaveDeviceHistory
};

class HostObserver {
public:
    virtual ~HostObserver() = default;

    // Called on the device's thread for every service call. The result is
    // the service's own result where it has one (threshold checks, the batch
    // submission); elsewhere it is ignored.
    virtual bool onHostCall(const HostCall& call) = 0;

    // Whether the observer also hears every ReadProperty request and answer
    // ("Send_Read_Property_Request_Address", "Receive"): 23 calls a pass,
    // which a runner with thousands of devices would rather not pay for.
    virtual bool observesBacnet() const { return false; }

    // Called on the device's thread when one of its requests got no value:
    // its send failed, or its answer did not come or refused. `address` is
    // the device's peerAddress_.
    virtual void onReadFailed(std::uint32_t dataId, const std::string& address, const FailedRead& failed) {
        static_cast<void>(dataId);
        static_cast<void>(address);
        static_cast<void>(failed);
    }
};

}  // namespace standin
