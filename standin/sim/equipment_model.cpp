#include "standin/sim/equipment_model.h"

#include <utility>

#include "standin/bacnet/i_am.h"
#include "standin/sim/equipment_points.h"

namespace sim {

namespace {

// BACnetDeviceStatus operational (clause 21).
constexpr std::uint32_t DeviceStatusOperational = 0;
// The protocol revision whose encoding rules the simulator follows.
constexpr std::uint32_t SimProtocolRevision = 14;
constexpr std::uint32_t SimProtocolVersion = 1;
// ReadProperty of this Device instance means "the device that receives it".
constexpr std::uint32_t WildcardDeviceInstance = bacnet::MaxObjectInstance;

const bacnet::BacnetError UnknownObject{bacnet::ErrorClass::Object, bacnet::ErrorCode::UnknownObject};
const bacnet::BacnetError UnknownProperty{bacnet::ErrorClass::Property, bacnet::ErrorCode::UnknownProperty};
const bacnet::BacnetError NotAnArray{bacnet::ErrorClass::Property, bacnet::ErrorCode::PropertyIsNotAnArray};

std::string pointName(bacnet::ObjectId point) {
    return (point.type == OBJECT_BINARY_INPUT ? "BI " : "AI ") + std::to_string(point.instance);
}

}  // namespace

EquipmentModel::EquipmentModel(std::uint32_t deviceInstance, PointValues values)
    : deviceInstance_(deviceInstance),
      deviceName_("bacnet-sim " + std::to_string(deviceInstance)),
      values_(std::move(values)) {}

PropertyAnswer EquipmentModel::readProperty(const bacnet::ReadPropertyRequest& request,
                                            SimClock::duration elapsed) const {
    const bool isDevice = request.object.type == OBJECT_DEVICE && (request.object.instance == deviceInstance_ ||
                                                                   request.object.instance == WildcardDeviceInstance);
    if (!isDevice && !isEquipmentPoint(request.object)) return UnknownObject;
    PropertyAnswer answer = isDevice ? readDeviceProperty(request.property)
                                     : readPointProperty(request.object, request.property, elapsed);
    // None of the properties served is an array, so any index is a mistake
    // of the client, once the property itself is known.
    if (request.arrayIndex && std::holds_alternative<bacnet::ApplicationValue>(answer)) return NotAnArray;
    return answer;
}

PropertyAnswer EquipmentModel::readDeviceProperty(BACNET_PROPERTY_ID property) const {
    using namespace bacnet;
    switch (property) {
    case PROP_OBJECT_IDENTIFIER: return ApplicationValue{ObjectId{OBJECT_DEVICE, deviceInstance_}};
    case PROP_OBJECT_NAME: return ApplicationValue{CharacterString{deviceName_}};
    case PROP_OBJECT_TYPE: return ApplicationValue{Enumerated{OBJECT_DEVICE}};
    case PROP_VENDOR_NAME: return ApplicationValue{CharacterString{"vatu_korm1 stand-in"}};
    case PROP_VENDOR_IDENTIFIER: return ApplicationValue{Unsigned{SimVendorIdentifier}};
    case PROP_MODEL_NAME: return ApplicationValue{CharacterString{"bacnet-sim"}};
    case PROP_PROTOCOL_VERSION: return ApplicationValue{Unsigned{SimProtocolVersion}};
    case PROP_PROTOCOL_REVISION: return ApplicationValue{Unsigned{SimProtocolRevision}};
    case PROP_MAX_APDU_LENGTH_ACCEPTED: return ApplicationValue{Unsigned{SimMaxApduLengthAccepted}};
    case PROP_SEGMENTATION_SUPPORTED:
        return ApplicationValue{Enumerated{static_cast<std::uint32_t>(Segmentation::NoSegmentation)}};
    case PROP_SYSTEM_STATUS: return ApplicationValue{Enumerated{DeviceStatusOperational}};
    default: return UnknownProperty;
    }
}

PropertyAnswer EquipmentModel::readPointProperty(bacnet::ObjectId point, BACNET_PROPERTY_ID property,
                                                 SimClock::duration elapsed) const {
    using namespace bacnet;
    switch (property) {
    case PROP_PRESENT_VALUE: return presentValue(point, elapsed);
    case PROP_OBJECT_IDENTIFIER: return ApplicationValue{point};
    case PROP_OBJECT_NAME: return ApplicationValue{CharacterString{pointName(point)}};
    case PROP_OBJECT_TYPE: return ApplicationValue{Enumerated{point.type}};
    default: return UnknownProperty;
    }
}

bacnet::ApplicationValue EquipmentModel::presentValue(bacnet::ObjectId point, SimClock::duration elapsed) const {
    const auto fixed = values_.find(point);
    const double value = fixed ? *fixed : patternValue(point, elapsed);
    // BACnetBinaryPV: inactive (0) or active (1).
    if (point.type == OBJECT_BINARY_INPUT) return bacnet::Enumerated{value != 0 ? 1u : 0u};
    return bacnet::Real{static_cast<float>(value)};
}

}  // namespace sim
