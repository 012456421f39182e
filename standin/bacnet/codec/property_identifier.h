// The BACnetPropertyIdentifier values (clause 21) that a server needs
// beyond the ones the host's client asks for (host/BACnetEnums.h), among
// them the three that ReadPropertyMultiple uses to mean groups of
// properties.
#pragma once

#include "host/BACnetEnums.h"

namespace bacnet::property {

// These numbers go out on the wire, so they are fixed; the cast gives them the host's enum type
// without needing an enumerator there. As a group, kAll is answered with one result for each
// property it covers, not with a single value.
constexpr BACNET_PROPERTY_ID kAll = static_cast<BACNET_PROPERTY_ID>(8);
constexpr BACNET_PROPERTY_ID kApplicationSoftwareVersion = static_cast<BACNET_PROPERTY_ID>(12);
constexpr BACNET_PROPERTY_ID kDescription = static_cast<BACNET_PROPERTY_ID>(28);
constexpr BACNET_PROPERTY_ID kDeviceAddressBinding = static_cast<BACNET_PROPERTY_ID>(30);
constexpr BACNET_PROPERTY_ID kEventState = static_cast<BACNET_PROPERTY_ID>(36);
constexpr BACNET_PROPERTY_ID kFirmwareRevision = static_cast<BACNET_PROPERTY_ID>(44);
constexpr BACNET_PROPERTY_ID kNumberOfApduRetries = static_cast<BACNET_PROPERTY_ID>(73);
// An array whose element 0 holds its length, so a client can read it index by index when the whole
// does not fit one answer.
constexpr BACNET_PROPERTY_ID kObjectList = static_cast<BACNET_PROPERTY_ID>(76);
// Group selector: the optional properties that the object has.
constexpr BACNET_PROPERTY_ID kOptional = static_cast<BACNET_PROPERTY_ID>(80);
constexpr BACNET_PROPERTY_ID kOutOfService = static_cast<BACNET_PROPERTY_ID>(81);
constexpr BACNET_PROPERTY_ID kPolarity = static_cast<BACNET_PROPERTY_ID>(84);
constexpr BACNET_PROPERTY_ID kProtocolObjectTypesSupported = static_cast<BACNET_PROPERTY_ID>(96);
constexpr BACNET_PROPERTY_ID kProtocolServicesSupported = static_cast<BACNET_PROPERTY_ID>(97);
constexpr BACNET_PROPERTY_ID kReliability = static_cast<BACNET_PROPERTY_ID>(103);
// Group selector: the properties that the object's type must have.
constexpr BACNET_PROPERTY_ID kRequired = static_cast<BACNET_PROPERTY_ID>(105);
constexpr BACNET_PROPERTY_ID kStatusFlags = static_cast<BACNET_PROPERTY_ID>(111);
constexpr BACNET_PROPERTY_ID kUnits = static_cast<BACNET_PROPERTY_ID>(117);
constexpr BACNET_PROPERTY_ID kDatabaseRevision = static_cast<BACNET_PROPERTY_ID>(155);
// Above 255, so it takes two octets when encoded (01 73), unlike the other identifiers here.
constexpr BACNET_PROPERTY_ID kPropertyList = static_cast<BACNET_PROPERTY_ID>(371);

}  // namespace bacnet::property
