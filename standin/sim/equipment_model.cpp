/*
 * Answers property reads and carries out writes for one simulated device and its inputs, giving
 * either a result or a BACnet error. A request's object is resolved by find() and its property
 * checked against the tables before a value is produced or changed, so a client sees the first
 * error met in that order. Reads and writes meet in overrides_: writing out-of-service true stores
 * an input's current value there, a present-value write replaces it, and currentValue() prefers it
 * to other sources. Out-of-service must therefore be written before present-value.
 */
#include "standin/sim/equipment_model.h"

#include <utility>

#include "standin/bacnet/codec/property_identifier.h"
#include "standin/sim/equipment_points.h"
#include "standin/sim/object_properties.h"

namespace sim {

namespace {

namespace property = bacnet::property;
using bacnet::BacnetError;
using bacnet::ErrorClass;
using bacnet::ErrorCode;

// ReadProperty of this Device instance means "the device that receives it".
constexpr std::uint32_t kWildcardDeviceInstance = bacnet::kMaxObjectInstance;

const BacnetError kUnknownObject{ErrorClass::Object, ErrorCode::UnknownObject};
const BacnetError kUnknownProperty{ErrorClass::Property, ErrorCode::UnknownProperty};
const BacnetError kNotAnArray{ErrorClass::Property, ErrorCode::PropertyIsNotAnArray};
const BacnetError kInvalidArrayIndex{ErrorClass::Property, ErrorCode::InvalidArrayIndex};
const BacnetError kWriteAccessDenied{ErrorClass::Property, ErrorCode::WriteAccessDenied};
const BacnetError kInvalidDataType{ErrorClass::Property, ErrorCode::InvalidDataType};
const BacnetError kValueOutOfRange{ErrorClass::Property, ErrorCode::ValueOutOfRange};

// read() consults this before it applies an index, so an array property left out here would answer
// PropertyIsNotAnArray to an indexed read.
bool isArray(BACNET_PROPERTY_ID id) {
    return id == property::kObjectList || id == property::kPropertyList;
}

// Index 0 of an array is its length; 1 to N its elements.
PropertyAnswer element(const bacnet::PropertyValue& array, std::uint32_t index) {
    // The Device object list has 1 + 4 + 19 = 24 elements: index 0 gives Unsigned 24, index 24 the
    // last binary input, and index 25 InvalidArrayIndex.
    if (index == 0) {
        return bacnet::PropertyValue{bacnet::Unsigned{static_cast<std::uint32_t>(array.size())}};
    }
    if (index > array.size()) {
        return kInvalidArrayIndex;
    }
    return bacnet::PropertyValue{array[index - 1]};
}

}  // namespace

EquipmentModel::EquipmentModel(std::uint32_t deviceInstance, PointValues values)
    : deviceInstance_(deviceInstance),
      deviceName_("bacnet-sim " + std::to_string(deviceInstance)),
      values_(std::move(values)) {}

std::optional<bacnet::ObjectId> EquipmentModel::find(bacnet::ObjectId requested) const {
    if (requested.type == OBJECT_DEVICE &&
        (requested.instance == deviceInstance_ || requested.instance == kWildcardDeviceInstance)) {
        // The wildcard is replaced by the real instance, so later steps and the object-identifier
        // property never show the wildcard itself.
        return bacnet::ObjectId{OBJECT_DEVICE, deviceInstance_};
    }
    if (isEquipmentPoint(requested)) {
        return requested;
    }
    return std::nullopt;
}

PropertyAnswer EquipmentModel::readProperty(const bacnet::ReadPropertyRequest& request,
                                            SimClock::duration elapsed) const {
    const auto object = find(request.object);
    if (!object) {
        return kUnknownObject;
    }
    return read(*object, request.property, request.arrayIndex, elapsed);
}

PropertyAnswer EquipmentModel::read(bacnet::ObjectId object, BACNET_PROPERTY_ID property,
                                    std::optional<std::uint32_t> arrayIndex,
                                    SimClock::duration elapsed) const {
    // This check also guards readInputProperty(): units read from a binary input would index the
    // four-entry unit table at 3000253 - 3000244 = 9 or beyond.
    if (!hasProperty(object.type, property)) {
        return kUnknownProperty;
    }
    PropertyAnswer answer = object.type == OBJECT_DEVICE ? readDeviceProperty(property)
                                                         : readInputProperty(object, property, elapsed);
    // The whole property is built even when one element is wanted. An error is passed on here,
    // which keeps the std::get below from throwing.
    if (!arrayIndex || std::holds_alternative<BacnetError>(answer)) {
        return answer;
    }
    if (!isArray(property)) {
        return kNotAnArray;
    }
    return element(std::get<bacnet::PropertyValue>(answer), *arrayIndex);
}

std::optional<BacnetError> EquipmentModel::write(const bacnet::WritePropertyRequest& request,
                                                 SimClock::duration elapsed) {
    const auto object = find(request.object);
    if (!object) {
        return kUnknownObject;
    }
    if (!hasProperty(object->type, request.property)) {
        return kUnknownProperty;
    }
    // The property is known to exist by now, so everything else the object has, and all of the
    // Device object, answers WriteAccessDenied rather than UnknownProperty.
    const bool writable = object->type != OBJECT_DEVICE && (request.property == property::kOutOfService ||
                                                            request.property == PROP_PRESENT_VALUE);
    if (!writable) {
        return kWriteAccessDenied;
    }
    // Neither writable property is an array, so even index 0 is refused.
    if (request.arrayIndex) {
        return kNotAnArray;
    }
    if (request.property == PROP_PRESENT_VALUE) {
        return writePresentValue(*object, request.value);
    }

    // The size is tested first because front() of an empty value is undefined; an empty value, a
    // list and a wrong datatype all end as InvalidDataType.
    const auto* outOfService =
        request.value.size() == 1 ? std::get_if<bacnet::Boolean>(&request.value.front()) : nullptr;
    if (outOfService == nullptr) {
        return kInvalidDataType;
    }
    const std::uint32_t key = bacnet::packObjectId(*object);
    // Back in service, the input follows its fixed or pattern value again and the held one is
    // lost. Erasing an absent key does nothing, so repeating the write succeeds.
    if (!outOfService->value) {
        overrides_.erase(key);
    } else if (overrides_.count(key) == 0) {
        // Taken before the entry exists, since currentValue() would afterwards return the entry
        // itself. A second write of true does not get here, so a present-value written meanwhile
        // is kept.
        const double held = currentValue(*object, elapsed);
        overrides_.emplace(key, Override{held});
    }
    return std::nullopt;
}

std::optional<BacnetError> EquipmentModel::writePresentValue(bacnet::ObjectId point,
                                                             const bacnet::PropertyValue& value) {
    // In service, present-value follows the input it stands for.
    const auto override = overrides_.find(bacnet::packObjectId(point));
    if (override == overrides_.end()) {
        return kWriteAccessDenied;
    }
    if (value.size() != 1) {
        return kInvalidDataType;
    }
    if (point.type == OBJECT_BINARY_INPUT) {
        const auto* state = std::get_if<bacnet::Enumerated>(&value.front());
        if (state == nullptr) {
            return kInvalidDataType;
        }
        // BACnetBinaryPV: inactive (0) or active (1).
        if (state->value > 1) {
            return kValueOutOfRange;
        }
        // Kept as 0 or 1 in the shared double; readInputProperty() turns any non-zero value back
        // into active.
        override->second.value = state->value;
    } else {
        const auto* real = std::get_if<bacnet::Real>(&value.front());
        if (real == nullptr) {
            return kInvalidDataType;
        }
        override->second.value = real->value;
    }
    return std::nullopt;
}

// The override wins, then the fixed value, then the pattern; only the pattern depends on elapsed.
double EquipmentModel::currentValue(bacnet::ObjectId point, SimClock::duration elapsed) const {
    const auto override = overrides_.find(bacnet::packObjectId(point));
    if (override != overrides_.end()) {
        return override->second.value;
    }
    const auto fixed = values_.find(point);
    return fixed ? *fixed : patternValue(point, elapsed);
}

// The presence of the key is the whole state, so an override holding 0 still counts as out of
// service.
bool EquipmentModel::isOutOfService(bacnet::ObjectId point) const {
    return overrides_.count(bacnet::packObjectId(point)) != 0;
}

}  // namespace sim
