// What the Device object's properties read as.
#include <initializer_list>

#include "standin/bacnet/codec/i_am.h"
#include "standin/bacnet/codec/pdu_type.h"
#include "standin/bacnet/codec/property_identifier.h"
#include "standin/sim/equipment_model.h"
#include "standin/sim/equipment_points.h"
#include "standin/sim/object_properties.h"

namespace sim {

namespace {

namespace property = bacnet::property;
using bacnet::PropertyValue;

// BACnetDeviceStatus operational (clause 21).
constexpr std::uint32_t kDeviceStatusOperational = 0;
// The protocol revision whose encoding rules and object tables the
// simulator follows.
constexpr std::uint32_t kSimProtocolRevision = 14;
constexpr std::uint32_t kSimProtocolVersion = 1;
constexpr const char* kSimFirmwareRevision = "1.0";
constexpr const char* kSimApplicationSoftwareVersion = "bacnet-sim 1.0";
// The simulator never sends a confirmed request of its own; these are what
// it would wait and retry, the standard's defaults.
constexpr std::uint32_t kSimApduTimeoutMs = 3000;
constexpr std::uint32_t kSimApduRetries = 3;
// Its objects and their names never change while it runs.
constexpr std::uint32_t kSimDatabaseRevision = 1;

// BACnetServicesSupported has one bit per service choice, 41 at protocol
// revision 14 (confirmed and unconfirmed in one numbering, clause 21); set
// are the services the simulator carries out when asked.
constexpr std::size_t kServicesSupportedBits = 41;
constexpr std::size_t kServiceReadProperty = 12;
constexpr std::size_t kServiceReadPropertyMultiple = 14;
constexpr std::size_t kServiceWriteProperty = 15;
constexpr std::size_t kServiceWhoIs = 34;
// BACnetObjectTypesSupported: one bit per object type, 55 at revision 14.
constexpr std::size_t kObjectTypesSupportedBits = 55;

bacnet::BitString bitsSet(std::size_t size, std::initializer_list<std::size_t> set) {
    bacnet::BitString bits{std::vector<bool>(size, false)};
    for (const std::size_t bit : set) {
        bits.bits[bit] = true;
    }
    return bits;
}

PropertyValue objectList(std::uint32_t deviceInstance) {
    PropertyValue objects;
    objects.emplace_back(bacnet::ObjectId{OBJECT_DEVICE, deviceInstance});
    for (std::uint32_t instance = kFirstAnalogInput; instance <= kLastAnalogInput; ++instance) {
        objects.emplace_back(bacnet::ObjectId{OBJECT_ANALOG_INPUT, instance});
    }
    for (std::uint32_t instance = kFirstBinaryInput; instance <= kLastBinaryInput; ++instance) {
        objects.emplace_back(bacnet::ObjectId{OBJECT_BINARY_INPUT, instance});
    }
    return objects;
}

}  // namespace

PropertyAnswer EquipmentModel::readDeviceProperty(BACNET_PROPERTY_ID id) const {
    using namespace bacnet;
    // Not switched on the enumeration, which names only the host client's properties.
    switch (static_cast<std::uint32_t>(id)) {
        case PROP_OBJECT_IDENTIFIER:
            return PropertyValue{ObjectId{OBJECT_DEVICE, deviceInstance_}};
        case PROP_OBJECT_NAME:
            return PropertyValue{CharacterString{deviceName_}};
        case PROP_OBJECT_TYPE:
            return PropertyValue{Enumerated{OBJECT_DEVICE}};
        case PROP_SYSTEM_STATUS:
            return PropertyValue{Enumerated{kDeviceStatusOperational}};
        case PROP_VENDOR_NAME:
            return PropertyValue{CharacterString{"vatu_korm1 stand-in"}};
        case PROP_VENDOR_IDENTIFIER:
            return PropertyValue{Unsigned{kSimVendorIdentifier}};
        case PROP_MODEL_NAME:
            return PropertyValue{CharacterString{"bacnet-sim"}};
        case property::kFirmwareRevision:
            return PropertyValue{CharacterString{kSimFirmwareRevision}};
        case property::kApplicationSoftwareVersion:
            return PropertyValue{CharacterString{kSimApplicationSoftwareVersion}};
        case property::kDescription:
            return PropertyValue{CharacterString{"simulated equipment of a vatu_korm1 device"}};
        case PROP_PROTOCOL_VERSION:
            return PropertyValue{Unsigned{kSimProtocolVersion}};
        case PROP_PROTOCOL_REVISION:
            return PropertyValue{Unsigned{kSimProtocolRevision}};
        case property::kProtocolServicesSupported:
            return PropertyValue{bitsSet(
                kServicesSupportedBits,
                {kServiceReadProperty, kServiceReadPropertyMultiple, kServiceWriteProperty, kServiceWhoIs})};
        case property::kProtocolObjectTypesSupported:
            return PropertyValue{bitsSet(kObjectTypesSupportedBits,
                                         {OBJECT_ANALOG_INPUT, OBJECT_BINARY_INPUT, OBJECT_DEVICE})};
        case property::kObjectList:
            return objectList(deviceInstance_);
        case PROP_MAX_APDU_LENGTH_ACCEPTED:
            return PropertyValue{Unsigned{kSimMaxApduLengthAccepted}};
        case PROP_SEGMENTATION_SUPPORTED:
            return PropertyValue{Enumerated{static_cast<std::uint32_t>(Segmentation::NoSegmentation)}};
        case PROP_APDU_TIMEOUT:
            return PropertyValue{Unsigned{kSimApduTimeoutMs}};
        case property::kNumberOfApduRetries:
            return PropertyValue{Unsigned{kSimApduRetries}};
        // The simulator keeps no bindings: it answers whoever asks, where the
        // request came from.
        case property::kDeviceAddressBinding:
            return PropertyValue{};
        case property::kDatabaseRevision:
            return PropertyValue{Unsigned{kSimDatabaseRevision}};
        case property::kPropertyList:
            return propertyList(OBJECT_DEVICE);
        default:
            return BacnetError{ErrorClass::Property, ErrorCode::UnknownProperty};
    }
}

}  // namespace sim
