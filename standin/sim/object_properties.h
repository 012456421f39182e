// The properties each object type of the simulated equipment has: every one
// the BACnet standard (protocol revision 14, as the Device object says)
// requires of a Device, an Analog Input and a Binary Input, and the few
// optional ones served. What property-list holds and what the
// ReadPropertyMultiple groups all, required and optional stand for all
// come from these tables, so they cannot disagree with what is answered.
#pragma once

#include <vector>

#include "host/BACnetEnums.h"
#include "standin/bacnet/codec/property_value.h"

namespace sim {

struct PropertyEntry {
    BACNET_PROPERTY_ID id;
    bool required;
};

// In the order the standard's object tables list them; empty for an object
// type the equipment does not have.
const std::vector<PropertyEntry>& propertiesOf(BACnetObjectType type);

bool hasProperty(BACnetObjectType type, BACNET_PROPERTY_ID property);

// The properties `group` (all, required or optional) stands for; nothing
// for any other property identifier.
std::vector<BACNET_PROPERTY_ID> propertiesIn(BACnetObjectType type, BACNET_PROPERTY_ID group);

bool isPropertyGroup(BACNET_PROPERTY_ID property);

// The value of property-list, an array of Enumerated: every property of
// the object but the four the standard leaves out (object-identifier,
// object-name, object-type and property-list itself).
bacnet::PropertyValue propertyList(BACnetObjectType type);

}  // namespace sim
