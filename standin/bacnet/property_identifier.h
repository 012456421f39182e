// The BACnetPropertyIdentifier values (clause 21) that a server needs
// beyond the ones the host's client asks for (host/BACnetEnums.h), among
// them the three that ReadPropertyMultiple uses to mean groups of
// properties.
#pragma once

#include "host/BACnetEnums.h"

namespace bacnet::property {

// Each number is cast to the host's enum, so that these constants fit wherever a
// BACNET_PROPERTY_ID is expected, such as in a WritePropertyRequest. The numbers are the
// protocol's own and identify the property to peers, so they must not be renumbered.
constexpr BACNET_PROPERTY_ID All = static_cast<BACNET_PROPERTY_ID>(8);
constexpr BACNET_PROPERTY_ID ApplicationSoftwareVersion = static_cast<BACNET_PROPERTY_ID>(12);
constexpr BACNET_PROPERTY_ID Description = static_cast<BACNET_PROPERTY_ID>(28);
constexpr BACNET_PROPERTY_ID DeviceAddressBinding = static_cast<BACNET_PROPERTY_ID>(30);
constexpr BACNET_PROPERTY_ID EventState = static_cast<BACNET_PROPERTY_ID>(36);
constexpr BACNET_PROPERTY_ID FirmwareRevision = static_cast<BACNET_PROPERTY_ID>(44);
constexpr BACNET_PROPERTY_ID NumberOfApduRetries = static_cast<BACNET_PROPERTY_ID>(73);
// An array property: index 0 holds the number of entries, so a client can read a long list piece
// by piece.
constexpr BACNET_PROPERTY_ID ObjectList = static_cast<BACNET_PROPERTY_ID>(76);
// Like All and Required, this stands for a group in a ReadPropertyMultiple, not for a property
// that an object holds a value for.
constexpr BACNET_PROPERTY_ID Optional = static_cast<BACNET_PROPERTY_ID>(80);
constexpr BACNET_PROPERTY_ID OutOfService = static_cast<BACNET_PROPERTY_ID>(81);
constexpr BACNET_PROPERTY_ID Polarity = static_cast<BACNET_PROPERTY_ID>(84);
constexpr BACNET_PROPERTY_ID ProtocolObjectTypesSupported = static_cast<BACNET_PROPERTY_ID>(96);
constexpr BACNET_PROPERTY_ID ProtocolServicesSupported = static_cast<BACNET_PROPERTY_ID>(97);
constexpr BACNET_PROPERTY_ID Reliability = static_cast<BACNET_PROPERTY_ID>(103);
constexpr BACNET_PROPERTY_ID Required = static_cast<BACNET_PROPERTY_ID>(105);
constexpr BACNET_PROPERTY_ID StatusFlags = static_cast<BACNET_PROPERTY_ID>(111);
constexpr BACNET_PROPERTY_ID Units = static_cast<BACNET_PROPERTY_ID>(117);
constexpr BACNET_PROPERTY_ID DatabaseRevision = static_cast<BACNET_PROPERTY_ID>(155);
// The list this names does not contain Property_List itself.
constexpr BACNET_PROPERTY_ID PropertyList = static_cast<BACNET_PROPERTY_ID>(371);

}  // namespace bacnet::property
