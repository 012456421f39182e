#include "standin/commands/probe.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>

#include <json/json.h>

#include "standin/bacnet/client/udp_transport.h"
#include "standin/bacnet/codec/standard_names.h"
#include "standin/history/record_fields.h"
#include "standin/history/record_text.h"

namespace standin {

namespace {

// ReadProperty of this Device instance reaches the device that receives
// it, whatever its own instance: the probe need not know it.
constexpr std::uint32_t kWildcardDeviceInstance = bacnet::kMaxObjectInstance;

const BACNET_PROPERTY_ID kDeviceNames[] = {PROP_OBJECT_NAME, PROP_VENDOR_NAME, PROP_MODEL_NAME};

const char* propertyName(BACNET_PROPERTY_ID property) {
    switch (property) {
        case PROP_OBJECT_NAME:
            return "object-name";
        case PROP_VENDOR_NAME:
            return "vendor-name";
        case PROP_MODEL_NAME:
            return "model-name";
        default:
            return "present-value";
    }
}

// A binary input's state by the standard's BACnetBinaryPV names.
std::string binaryText(std::uint32_t value) {
    if (value == 0) {
        return "inactive";
    }
    return value == 1 ? "active" : std::to_string(value);
}

// The text of a value the client took: an Enumerated of a binary input, a
// REAL of an analog input, a CharacterString of a name.
std::string valueText(const bacnet::ApplicationValue& value) {
    if (const auto* state = std::get_if<bacnet::Enumerated>(&value)) {
        return binaryText(state->value);
    }
    if (const auto* real = std::get_if<bacnet::Real>(&value)) {
        return analogText(real->value);
    }
    if (const auto* text = std::get_if<bacnet::CharacterString>(&value)) {
        return text->utf8;
    }
    return nameOf(bacnet::applicationTagOf(value));
}

// A string as a JSON string, escaped whatever it holds (a name comes from
// the network).
std::string jsonString(const std::string& text) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, Json::Value(text));
}

std::string valueJson(const bacnet::ApplicationValue& value) {
    if (const auto* real = std::get_if<bacnet::Real>(&value)) {
        // As in the records: the shortest text of the single, and null for
        // what JSON cannot carry.
        return std::isfinite(real->value) ? analogText(real->value) : "null";
    }
    return jsonString(valueText(value));
}

bool isName(const ProbeReading& reading) {
    return reading.property != PROP_PRESENT_VALUE;
}

constexpr const char* kNotReadText = "not read: no answer";

// How long the check of a silent equipment waits: short, since an
// equipment that answers at all answers its Device object at once.
constexpr std::chrono::milliseconds kCheckWait{1000};

bool timedOut(const ProbeReading& reading) {
    const auto* failure = std::get_if<ReadFailure>(&reading.outcome);
    return failure != nullptr && kindOf(*failure) == ReadFailureKind::TimeOut;
}

// Whether the equipment answers anything at all, be it an Error: a point
// that timed out may be one that equipment drops alone.
bool answersAtAll(BacnetIpClient& client, const Ipv4Endpoint& equipment, std::chrono::milliseconds timeout) {
    const std::unique_ptr<BacnetIpSession> check =
        client.openSession(equipment, ApduTiming{std::min(timeout, kCheckWait), 0});
    if (!check) {
        return false;
    }
    const ProbeReading reading = readOnce(*check, {OBJECT_DEVICE, kWildcardDeviceInstance}, PROP_OBJECT_NAME);
    const auto* failure = std::get_if<ReadFailure>(&reading.outcome);
    if (failure == nullptr) {
        return true;
    }
    const ReadFailureKind kind = kindOf(*failure);
    return kind != ReadFailureKind::TimeOut && kind != ReadFailureKind::SendFailed &&
           kind != ReadFailureKind::Cancelled;
}

}  // namespace

// A record holds the points in poll order (history/record_fields.h).
std::vector<bacnet::ObjectId> probedPoints() {
    std::vector<bacnet::ObjectId> points;
    for (std::uint32_t i = 0; i < kRecordBinaryInputs; ++i) {
        points.push_back({OBJECT_BINARY_INPUT, kFirstBinaryInput + i});
    }
    for (std::uint32_t i = 0; i < kRecordAnalogInputs; ++i) {
        points.push_back({OBJECT_ANALOG_INPUT, kFirstAnalogInput + i});
    }
    return points;
}

ProbeReading readOnce(BacnetIpSession& session, bacnet::ObjectId object, BACNET_PROPERTY_ID property) {
    ProbeReading reading{object, property, Cancelled{}};
    if (session.sendReadProperty(object.type, object.instance, property, BACNET_ARRAY_ALL)) {
        if (auto value = session.receiveValue()) {
            reading.outcome = std::move(*value);
            return reading;
        }
    }
    if (const auto failed = session.lastFailure()) {
        reading.outcome = failed->cause;
    }
    return reading;
}

std::string probeText(const ProbeReading& reading) {
    std::string outcome = kNotReadText;
    if (const auto* failure = std::get_if<ReadFailure>(&reading.outcome)) {
        outcome = describe(*failure);
    } else if (const auto* value = std::get_if<bacnet::ApplicationValue>(&reading.outcome)) {
        outcome = valueText(*value);
    }
    if (isName(reading)) {
        return std::string(propertyName(reading.property)) + " " + outcome;
    }
    return bacnet::nameOf(reading.object.type) + " " + std::to_string(reading.object.instance) + " " +
           outcome;
}

std::string probeJson(const ProbeReading& reading) {
    std::string line = "{";
    if (isName(reading)) {
        line += "\"property\":" + jsonString(propertyName(reading.property));
    } else {
        line += "\"object\":" + jsonString(bacnet::nameOf(reading.object.type)) +
                ",\"instance\":" + std::to_string(reading.object.instance);
    }
    if (const auto* failure = std::get_if<ReadFailure>(&reading.outcome)) {
        line += ",\"cause\":" + jsonString(describe(*failure));
    } else if (const auto* value = std::get_if<bacnet::ApplicationValue>(&reading.outcome)) {
        line += ",\"value\":" + valueJson(*value);
    } else {
        line += ",\"cause\":" + jsonString(kNotReadText);
    }
    return line + "}";
}

int runProbe(const ProbeOptions& options, std::ostream& out) {
    BacnetIpClient client(std::make_shared<UdpTransport>(options.bind));
    const std::unique_ptr<BacnetIpSession> session =
        client.openSession(options.equipment, ApduTiming{options.timeout, 0});
    if (!session) {
        throw std::runtime_error(toString(options.equipment) + " is not one station's address");
    }
    const auto write = [&](const ProbeReading& reading) {
        out << (options.json ? probeJson(reading) : probeText(reading)) << std::endl;
    };
    bool allAnswered = true;
    bool silent = false;
    for (const bacnet::ObjectId& point : probedPoints()) {
        if (silent) {
            write(ProbeReading{point, PROP_PRESENT_VALUE, NotRead{}});
            continue;
        }
        const ProbeReading reading = readOnce(*session, point, PROP_PRESENT_VALUE);
        allAnswered = allAnswered && std::holds_alternative<bacnet::ApplicationValue>(reading.outcome);
        write(reading);
        silent = timedOut(reading) && !answersAtAll(client, options.equipment, options.timeout);
    }
    // Nothing to ask a silent equipment for.
    if (silent) {
        return 1;
    }
    for (const BACNET_PROPERTY_ID property : kDeviceNames) {
        const ProbeReading reading = readOnce(*session, {OBJECT_DEVICE, kWildcardDeviceInstance}, property);
        if (std::holds_alternative<bacnet::ApplicationValue>(reading.outcome)) {
            write(reading);
        }
    }
    return allAnswered ? 0 : 1;
}

}  // namespace standin
