#include "standin/sim/object_properties.h"

#include <algorithm>

#include "standin/bacnet/property_identifier.h"

namespace sim {

namespace {

namespace property = bacnet::property;

const std::vector<PropertySpec> kDeviceProperties = {
    {PROP_OBJECT_IDENTIFIER, true},
    {PROP_OBJECT_NAME, true},
    {PROP_OBJECT_TYPE, true},
    {PROP_SYSTEM_STATUS, true},
    {PROP_VENDOR_NAME, true},
    {PROP_VENDOR_IDENTIFIER, true},
    {PROP_MODEL_NAME, true},
    {property::kFirmwareRevision, true},
    {property::kApplicationSoftwareVersion, true},
    {property::kDescription, false},
    {PROP_PROTOCOL_VERSION, true},
    {PROP_PROTOCOL_REVISION, true},
    {property::kProtocolServicesSupported, true},
    {property::kProtocolObjectTypesSupported, true},
    {property::kObjectList, true},
    {PROP_MAX_APDU_LENGTH_ACCEPTED, true},
    {PROP_SEGMENTATION_SUPPORTED, true},
    {PROP_APDU_TIMEOUT, true},
    {property::kNumberOfApduRetries, true},
    {property::kDeviceAddressBinding, true},
    {property::kDatabaseRevision, true},
    {property::kPropertyList, true},
};

// What an input adds between present-value and property-list.
std::vector<PropertySpec> inputProperties(PropertySpec typeSpecific) {
    return {
        {PROP_OBJECT_IDENTIFIER, true},  {PROP_OBJECT_NAME, true},
        {PROP_OBJECT_TYPE, true},        {PROP_PRESENT_VALUE, true},
        {property::kDescription, false}, {property::kStatusFlags, true},
        {property::kEventState, true},   {property::kReliability, false},
        {property::kOutOfService, true}, typeSpecific,
        {property::kPropertyList, true},
    };
}

const std::vector<PropertySpec> kAnalogInputProperties = inputProperties({property::kUnits, true});
const std::vector<PropertySpec> kBinaryInputProperties = inputProperties({property::kPolarity, true});
const std::vector<PropertySpec> NoProperties;

}  // namespace

const std::vector<PropertySpec>& propertiesOf(BACnetObjectType type) {
    switch (type) {
        case OBJECT_DEVICE:
            return kDeviceProperties;
        case OBJECT_ANALOG_INPUT:
            return kAnalogInputProperties;
        case OBJECT_BINARY_INPUT:
            return kBinaryInputProperties;
        default:
            return NoProperties;
    }
}

bool hasProperty(BACnetObjectType type, BACNET_PROPERTY_ID property) {
    const auto& specs = propertiesOf(type);
    return std::any_of(specs.begin(), specs.end(),
                       [property](const PropertySpec& spec) { return spec.id == property; });
}

bool isPropertyGroup(BACNET_PROPERTY_ID property) {
    return property == property::kAll || property == property::kRequired || property == property::kOptional;
}

std::vector<BACNET_PROPERTY_ID> propertiesIn(BACnetObjectType type, BACNET_PROPERTY_ID group) {
    std::vector<BACNET_PROPERTY_ID> properties;
    if (!isPropertyGroup(group)) return properties;
    for (const PropertySpec& spec : propertiesOf(type)) {
        if (group == property::kAll || spec.required == (group == property::kRequired))
            properties.push_back(spec.id);
    }
    return properties;
}

bacnet::PropertyValue propertyList(BACnetObjectType type) {
    bacnet::PropertyValue list;
    for (const PropertySpec& spec : propertiesOf(type)) {
        if (spec.id != PROP_OBJECT_IDENTIFIER && spec.id != PROP_OBJECT_NAME && spec.id != PROP_OBJECT_TYPE &&
            spec.id != property::kPropertyList) {
            list.emplace_back(bacnet::Enumerated{spec.id});
        }
    }
    return list;
}

}  // namespace sim
