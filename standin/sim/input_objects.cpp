// What the properties of the analog and binary inputs read as.
#include <array>
#include <string>

#include "standin/bacnet/codec/property_identifier.h"
#include "standin/sim/equipment_model.h"
#include "standin/sim/equipment_points.h"
#include "standin/sim/object_properties.h"

namespace sim {

namespace {

namespace property = bacnet::property;
using bacnet::PropertyValue;

// BACnetEventState normal, BACnetReliability no-fault-detected and
// BACnetPolarity normal (clause 21): the simulated inputs have no alarms
// and no faults of their own, and nothing inverts them.
constexpr std::uint32_t kEventStateNormal = 0;
constexpr std::uint32_t kNoFaultDetected = 0;
constexpr std::uint32_t kPolarityNormal = 0;

// BACnetEngineeringUnits of what each analog input stands for (the
// pattern's room temperature, humidity, mains voltage and load current).
constexpr std::array<std::uint32_t, kLastAnalogInput - kFirstAnalogInput + 1> kAnalogUnits = {{
    62,  // degrees-celsius
    29,  // percent-relative-humidity
    5,   // volts
    3,   // amperes
}};
constexpr std::array<const char*, kLastAnalogInput - kFirstAnalogInput + 1> kAnalogDescriptions = {{
    "room temperature",
    "relative humidity",
    "mains voltage",
    "load current",
}};

std::string pointName(bacnet::ObjectId point) {
    return (point.type == OBJECT_BINARY_INPUT ? "BI " : "AI ") + std::to_string(point.instance);
}

// BACnetStatusFlags: in-alarm, fault, overridden, out-of-service.
bacnet::BitString statusFlags(bool outOfService) {
    return bacnet::BitString{{false, false, false, outOfService}};
}

}  // namespace

PropertyAnswer EquipmentModel::readInputProperty(bacnet::ObjectId point, BACNET_PROPERTY_ID id,
                                                 SimClock::duration elapsed) const {
    using namespace bacnet;
    const bool binary = point.type == OBJECT_BINARY_INPUT;
    // Not switched on the enumeration, which names only the host client's properties.
    switch (static_cast<std::uint32_t>(id)) {
        case PROP_OBJECT_IDENTIFIER:
            return PropertyValue{point};
        case PROP_OBJECT_NAME:
            return PropertyValue{CharacterString{pointName(point)}};
        case PROP_OBJECT_TYPE:
            return PropertyValue{Enumerated{point.type}};
        case PROP_PRESENT_VALUE: {
            const double value = currentValue(point, elapsed);
            // BACnetBinaryPV: inactive (0) or active (1).
            if (binary) {
                return PropertyValue{Enumerated{value != 0 ? 1u : 0u}};
            }
            return PropertyValue{Real{static_cast<float>(value)}};
        }
        case property::kDescription:
            return PropertyValue{CharacterString{
                binary ? "binary input " + std::to_string(point.instance - kFirstBinaryInput + 1)
                       : kAnalogDescriptions[point.instance - kFirstAnalogInput]}};
        case property::kStatusFlags:
            return PropertyValue{statusFlags(isOutOfService(point))};
        case property::kEventState:
            return PropertyValue{Enumerated{kEventStateNormal}};
        case property::kReliability:
            return PropertyValue{Enumerated{kNoFaultDetected}};
        case property::kOutOfService:
            return PropertyValue{Boolean{isOutOfService(point)}};
        case property::kUnits:
            return PropertyValue{Enumerated{kAnalogUnits[point.instance - kFirstAnalogInput]}};
        case property::kPolarity:
            return PropertyValue{Enumerated{kPolarityNormal}};
        case property::kPropertyList:
            return propertyList(point.type);
        default:
            return BacnetError{ErrorClass::Property, ErrorCode::UnknownProperty};
    }
}

}  // namespace sim
