// The stand-in host's services as its devices call them: one typed
// operation per service, with the calling device's data id. The host run
// implements them (records, events, history, device health, the live
// view); tests implement them with a recorder that reads a round back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/BACnetEnums.h"
#include "host/rule_value.h"
#include "standin/bacnet/client/read_failure.h"

namespace standin {

// A record handed to the host: the caller's bytes, valid during the call.
struct RecordBytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;

    std::vector<std::uint8_t> copy() const {
        return data != nullptr ? std::vector<std::uint8_t>(data, data + size) : std::vector<std::uint8_t>();
    }
};

struct ThresholdCheck {
    const std::string& alarmId;
    const std::string& signalName;
    float value;
    int source;
};

struct BoolThresholdCheck {
    int alarmLevel;
    const std::string& signalName;
    const std::string& alarmId;
    const std::string& valueText;
    const std::string& description;
    bool active;
    unsigned short source;
};

struct ReadPropertyRequest {
    BACnetObjectType objectType;
    std::uint32_t instance;
    BACNET_PROPERTY_ID property;
    std::uint32_t arrayIndex;
};

class HostServices {
public:
    virtual ~HostServices() = default;

    // Called on the device's thread (a restore's on the host's). A result
    // is the service's own where it has one: whether the host took a
    // threshold check or report, whether a batch of rules fired, whether
    // the record was saved.
    virtual void settingsTaken(std::uint32_t dataId) = 0;
    virtual void postRecord(std::uint32_t dataId, int dataType, RecordBytes record, bool delayed) = 0;
    virtual void reset(std::uint32_t dataId) = 0;
    virtual bool checkThreshold(std::uint32_t dataId, const ThresholdCheck& check) = 0;
    virtual bool checkThresholdBool(std::uint32_t dataId, const BoolThresholdCheck& check) = 0;
    virtual bool checkAnalogueReport(std::uint32_t dataId, const std::string& signalId, float value) = 0;
    virtual bool checkRules(std::uint32_t dataId, const std::vector<rule_value>& rules) = 0;
    virtual bool saveHistory(std::uint32_t dataId, RecordBytes record) = 0;

    // Whether the host also hears every ReadProperty request and answer:
    // 23 calls a pass, which a host with thousands of devices would rather
    // not pay for.
    virtual bool observesBacnet() const { return false; }
    virtual void readPropertySent(std::uint32_t /*dataId*/, const ReadPropertyRequest& /*request*/,
                                  bool /*sent*/) {}
    // The answer's raw 32 bits, or nothing when no usable answer came.
    virtual void answerReceived(std::uint32_t /*dataId*/, std::optional<std::uint32_t> /*value*/) {}

    // One of the device's requests got no value: its send failed, or its
    // answer did not come or refused. `address` is the device's
    // peerAddress_.
    virtual void readFailed(std::uint32_t /*dataId*/, const std::string& /*address*/,
                            const FailedRead& /*failed*/) {}
};

}  // namespace standin
