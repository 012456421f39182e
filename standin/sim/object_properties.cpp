#include "standin/sim/object_properties.h"

#include <algorithm>

#include "standin/bacnet/property_identifier.h"

namespace sim {

namespace {

namespace property = bacnet::property;

const std::vector<PropertySpec> DeviceProperties = {
    {PROP_OBJECT_IDENTIFIER, true},
    {PROP_OBJECT_NAME, true},
    {PROP_OBJECT_TYPE, true},
    {PROP_SYSTEM_STATUS, true},
    {PROP_VENDOR_NAME, true},
    {PROP_VENDOR_IDENTIFIER, true},
    {PROP_MODEL_NAME, true},
    {property::FirmwareRevision, true},
    {property::ApplicationSoftwareVersion, true},
    {property::Description, false},
    {PROP_PROTOCOL_VERSION, true},
    {PROP_PROTOCOL_REVISION, true},
    {property::ProtocolServicesSupported, true},
    {property::ProtocolObjectTypesSupported, true},
    {property::ObjectList, true},
    {PROP_MAX_APDU_LENGTH_ACCEPTED, true},
    {PROP_SEGMENTATION_SUPPORTED, true},
    {PROP_APDU_TIMEOUT, true},
    {property::NumberOfApduRetries, true},
    {property::DeviceAddressBinding, true},
    {property::DatabaseRevision, true},
    {property::PropertyList, true},
};

// What an input adds between present-value and property-list.
std::vector<PropertySpec> inputProperties(PropertySpec typeSpecific) {
    return {
        {PROP_OBJECT_IDENTIFIER, true},
        {PROP_OBJECT_NAME, true},
        {PROP_OBJECT_TYPE, true},
        {PROP_PRESENT_VALUE, true},
        {property::Description, false},
        {property::StatusFlags, true},
        {property::EventState, true},
        {property::Reliability, false},
        {property::OutOfService, true},
        typeSpecific,
        {property::PropertyList, true},
    };
}

const std::vector<PropertySpec> AnalogInputProperties = inputProperties({property::Units, true});
const std::vector<PropertySpec> BinaryInputProperties = inputProperties({property::Polarity, true});
const std::vector<PropertySpec> NoProperties;

}  // namespace

const std::vector<PropertySpec>& propertiesOf(BACnetObjectType type) {
    switch (type) {
    case OBJECT_DEVICE: return DeviceProperties;
    case OBJECT_ANALOG_INPUT: return AnalogInputProperties;
    case OBJECT_BINARY_INPUT: return BinaryInputProperties;
    default: return NoProperties;
    }
}

bool hasProperty(BACnetObjectType type, BACNET_PROPERTY_ID property) {
    const auto& specs = propertiesOf(type);
    return std::any_of(specs.begin(), specs.end(), [property](const PropertySpec& spec) { return spec.id == property; });
}

bool isPropertyGroup(BACNET_PROPERTY_ID property) {
    return property == property::All || property == property::Required || property == property::Optional;
}

std::vector<BACNET_PROPERTY_ID> propertiesIn(BACnetObjectType type, BACNET_PROPERTY_ID group) {
    std::vector<BACNET_PROPERTY_ID> properties;
    if (!isPropertyGroup(group)) return properties;
    for (const PropertySpec& spec : propertiesOf(type)) {
        if (group == property::All || spec.required == (group == property::Required)) properties.push_back(spec.id);
    }
    return properties;
}

bacnet::PropertyValue propertyList(BACnetObjectType type) {
    bacnet::PropertyValue list;
    for (const PropertySpec& spec : propertiesOf(type)) {
        if (spec.id != PROP_OBJECT_IDENTIFIER && spec.id != PROP_OBJECT_NAME && spec.id != PROP_OBJECT_TYPE &&
            spec.id != property::PropertyList) {
            list.emplace_back(bacnet::Enumerated{spec.id});
        }
    }
    return list;
}

}  // namespace sim
