// What the Device object's properties read as.
#include <initializer_list>

#include "standin/bacnet/i_am.h"
#include "standin/bacnet/pdu_type.h"
#include "standin/bacnet/property_identifier.h"
#include "standin/sim/equipment_model.h"
#include "standin/sim/equipment_points.h"
#include "standin/sim/object_properties.h"

namespace sim {

namespace {

namespace property = bacnet::property;
using bacnet::PropertyValue;

// BACnetDeviceStatus operational (clause 21).
constexpr std::uint32_t DeviceStatusOperational = 0;
// The protocol revision whose encoding rules and object tables the
// simulator follows.
constexpr std::uint32_t SimProtocolRevision = 14;
constexpr std::uint32_t SimProtocolVersion = 1;
constexpr const char* SimFirmwareRevision = "1.0";
constexpr const char* SimApplicationSoftwareVersion = "bacnet-sim 1.0";
// The simulator never sends a confirmed request of its own; these are what
// it would wait and retry, the standard's defaults.
constexpr std::uint32_t SimApduTimeoutMs = 3000;
constexpr std::uint32_t SimApduRetries = 3;
// Its objects and their names never change while it runs.
constexpr std::uint32_t SimDatabaseRevision = 1;

// BACnetServicesSupported has one bit per service choice, 41 at protocol
// revision 14 (confirmed and unconfirmed in one numbering, clause 21); set
// are the services the simulator carries out when asked.
constexpr std::size_t ServicesSupportedBits = 41;
constexpr std::size_t ServiceReadProperty = 12;
constexpr std::size_t ServiceReadPropertyMultiple = 14;
constexpr std::size_t ServiceWriteProperty = 15;
constexpr std::size_t ServiceWhoIs = 34;
// BACnetObjectTypesSupported: one bit per object type, 55 at revision 14.
constexpr std::size_t ObjectTypesSupportedBits = 55;

bacnet::BitString bitsSet(std::size_t size, std::initializer_list<std::size_t> set) {
    bacnet::BitString bits{std::vector<bool>(size, false)};
    for (const std::size_t bit : set) bits.bits[bit] = true;
    return bits;
}

PropertyValue objectList(std::uint32_t deviceInstance) {
    PropertyValue objects;
    objects.emplace_back(bacnet::ObjectId{OBJECT_DEVICE, deviceInstance});
    for (std::uint32_t instance = FirstAnalogInput; instance <= LastAnalogInput; ++instance) {
        objects.emplace_back(bacnet::ObjectId{OBJECT_ANALOG_INPUT, instance});
    }
    for (std::uint32_t instance = FirstBinaryInput; instance <= LastBinaryInput; ++instance) {
        objects.emplace_back(bacnet::ObjectId{OBJECT_BINARY_INPUT, instance});
    }
    return objects;
}

}  // namespace

PropertyAnswer EquipmentModel::readDeviceProperty(BACNET_PROPERTY_ID id) const {
    using namespace bacnet;
    // Not switched on the enumeration, which names only the host client's properties.
    switch (static_cast<std::uint32_t>(id)) {
    case PROP_OBJECT_IDENTIFIER: return PropertyValue{ObjectId{OBJECT_DEVICE, deviceInstance_}};
    case PROP_OBJECT_NAME: return PropertyValue{CharacterString{deviceName_}};
    case PROP_OBJECT_TYPE: return PropertyValue{Enumerated{OBJECT_DEVICE}};
    case PROP_SYSTEM_STATUS: return PropertyValue{Enumerated{DeviceStatusOperational}};
    case PROP_VENDOR_NAME: return PropertyValue{CharacterString{"vatu_korm1 stand-in"}};
    case PROP_VENDOR_IDENTIFIER: return PropertyValue{Unsigned{SimVendorIdentifier}};
    case PROP_MODEL_NAME: return PropertyValue{CharacterString{"bacnet-sim"}};
    case property::FirmwareRevision: return PropertyValue{CharacterString{SimFirmwareRevision}};
    case property::ApplicationSoftwareVersion: return PropertyValue{CharacterString{SimApplicationSoftwareVersion}};
    case property::Description:
        return PropertyValue{CharacterString{"simulated equipment of a vatu_korm1 device"}};
    case PROP_PROTOCOL_VERSION: return PropertyValue{Unsigned{SimProtocolVersion}};
    case PROP_PROTOCOL_REVISION: return PropertyValue{Unsigned{SimProtocolRevision}};
    case property::ProtocolServicesSupported:
        return PropertyValue{bitsSet(ServicesSupportedBits, {ServiceReadProperty, ServiceReadPropertyMultiple,
                                                             ServiceWriteProperty, ServiceWhoIs})};
    case property::ProtocolObjectTypesSupported:
        return PropertyValue{
            bitsSet(ObjectTypesSupportedBits, {OBJECT_ANALOG_INPUT, OBJECT_BINARY_INPUT, OBJECT_DEVICE})};
    case property::ObjectList: return objectList(deviceInstance_);
    case PROP_MAX_APDU_LENGTH_ACCEPTED: return PropertyValue{Unsigned{SimMaxApduLengthAccepted}};
    case PROP_SEGMENTATION_SUPPORTED:
        return PropertyValue{Enumerated{static_cast<std::uint32_t>(Segmentation::NoSegmentation)}};
    case PROP_APDU_TIMEOUT: return PropertyValue{Unsigned{SimApduTimeoutMs}};
    case property::NumberOfApduRetries: return PropertyValue{Unsigned{SimApduRetries}};
    // The simulator keeps no bindings: it answers whoever asks, where the
    // request came from.
    case property::DeviceAddressBinding: return PropertyValue{};
    case property::DatabaseRevision: return PropertyValue{Unsigned{SimDatabaseRevision}};
    case property::PropertyList: return propertyList(OBJECT_DEVICE);
    default: return BacnetError{ErrorClass::Property, ErrorCode::UnknownProperty};
    }
}

}  // namespace sim
