/*
 * Holds, for each object type, the table of properties it has and whether each is required.
 * Existence checks, the expansion of property groups and the property-list value are all worked
 * out from the same table through propertiesOf(), so they cannot disagree. Table order is the
 * order in which clients see the properties.
 */
#include "standin/sim/object_properties.h"

#include <algorithm>

#include "standin/bacnet/codec/property_identifier.h"

namespace sim {

namespace {

namespace property = bacnet::property;

// An entry here needs a matching case in EquipmentModel::readDeviceProperty(), or reading it
// answers UnknownProperty; a case without an entry is stopped by hasProperty() in read().
const std::vector<PropertyEntry> kDeviceProperties = {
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
std::vector<PropertyEntry> inputProperties(PropertyEntry typeSpecific) {
    // Both input types get eleven entries that differ only in the tenth, so a property added here
    // must be readable for analog and binary inputs alike.
    return {
        {PROP_OBJECT_IDENTIFIER, true},  {PROP_OBJECT_NAME, true},
        {PROP_OBJECT_TYPE, true},        {PROP_PRESENT_VALUE, true},
        {property::kDescription, false}, {property::kStatusFlags, true},
        {property::kEventState, true},   {property::kReliability, false},
        {property::kOutOfService, true}, typeSpecific,
        {property::kPropertyList, true},
    };
}

const std::vector<PropertyEntry> kAnalogInputProperties = inputProperties({property::kUnits, true});
const std::vector<PropertyEntry> kBinaryInputProperties = inputProperties({property::kPolarity, true});
const std::vector<PropertyEntry> kNoProperties;

}  // namespace

// Returns references to tables that live as long as the program; a type with no table gets the
// empty one, so callers need no special case.
const std::vector<PropertyEntry>& propertiesOf(BACnetObjectType type) {
    switch (type) {
        case OBJECT_DEVICE:
            return kDeviceProperties;
        case OBJECT_ANALOG_INPUT:
            return kAnalogInputProperties;
        case OBJECT_BINARY_INPUT:
            return kBinaryInputProperties;
        default:
            return kNoProperties;
    }
}

bool hasProperty(BACnetObjectType type, BACNET_PROPERTY_ID property) {
    const auto& entries = propertiesOf(type);
    return std::any_of(entries.begin(), entries.end(),
                       [property](const PropertyEntry& entry) { return entry.id == property; });
}

bool isPropertyGroup(BACNET_PROPERTY_ID property) {
    return property == property::kAll || property == property::kRequired || property == property::kOptional;
}

std::vector<BACNET_PROPERTY_ID> propertiesIn(BACnetObjectType type, BACNET_PROPERTY_ID group) {
    std::vector<BACNET_PROPERTY_ID> properties;
    // Without this check any other identifier would pass for the optional group in the test below.
    if (!isPropertyGroup(group)) {
        return properties;
    }
    for (const PropertyEntry& entry : propertiesOf(type)) {
        // For the optional group the right-hand comparison is false, so entries with required
        // false match. An analog input gives 11 properties for all, 9 for required, and 2 for
        // optional: description and reliability.
        if (group == property::kAll || entry.required == (group == property::kRequired)) {
            properties.push_back(entry.id);
        }
    }
    return properties;
}

bacnet::PropertyValue propertyList(BACnetObjectType type) {
    bacnet::PropertyValue list;
    for (const PropertyEntry& entry : propertiesOf(type)) {
        // The standard leaves these four out of property-list, so an input's eleven entries give
        // seven elements and the Device object's 22 give 18.
        if (entry.id != PROP_OBJECT_IDENTIFIER && entry.id != PROP_OBJECT_NAME &&
            entry.id != PROP_OBJECT_TYPE && entry.id != property::kPropertyList) {
            list.emplace_back(bacnet::Enumerated{entry.id});
        }
    }
    return list;
}

}  // namespace sim
