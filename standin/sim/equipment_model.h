// The simulated equipment's objects: its Device object, the binary inputs
// and the analog inputs, what each of their properties reads as, and the
// writes it takes: out-of-service of an input, and its present-value while
// it is out of service (the standard's way to override an input by hand).
// An answer is a value or the Error a BACnet server gives for the request.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "standin/bacnet/codec/error.h"
#include "standin/bacnet/codec/property_value.h"
#include "standin/bacnet/codec/read_property.h"
#include "standin/bacnet/codec/write_property.h"
#include "standin/sim/point_pattern.h"
#include "standin/sim/point_values.h"

namespace sim {

using PropertyAnswer = std::variant<bacnet::PropertyValue, bacnet::BacnetError>;

// What the Device object and the I-Am tell about the equipment.
constexpr std::uint32_t kSimMaxApduLengthAccepted = 1476;
constexpr std::uint16_t kSimVendorIdentifier = 0;

class EquipmentModel {
public:
    EquipmentModel(std::uint32_t deviceInstance, PointValues values);

    std::uint32_t deviceInstance() const { return deviceInstance_; }

    // The object `requested` names here: the Device object's wildcard
    // instance means this device. Nothing when there is no such object.
    std::optional<bacnet::ObjectId> find(bacnet::ObjectId requested) const;

    // `object` is one find() gave. `elapsed` is the time since the
    // simulator started: points the values file does not fix follow their
    // pattern.
    PropertyAnswer read(bacnet::ObjectId object, BACNET_PROPERTY_ID property,
                        std::optional<std::uint32_t> arrayIndex, SimClock::duration elapsed) const;
    // find() and read() in one.
    PropertyAnswer readProperty(const bacnet::ReadPropertyRequest& request, SimClock::duration elapsed) const;

    // Nothing when the write was done.
    std::optional<bacnet::BacnetError> write(const bacnet::WritePropertyRequest& request,
                                             SimClock::duration elapsed);

private:
    // An input taken out of service holds the value it had then, or the one
    // written since, whatever its pattern or the values file say.
    struct Override {
        double value = 0;
    };

    PropertyAnswer readDeviceProperty(BACNET_PROPERTY_ID property) const;
    PropertyAnswer readInputProperty(bacnet::ObjectId point, BACNET_PROPERTY_ID property,
                                     SimClock::duration elapsed) const;
    std::optional<bacnet::BacnetError> writePresentValue(bacnet::ObjectId point,
                                                         const bacnet::PropertyValue& value);
    double currentValue(bacnet::ObjectId point, SimClock::duration elapsed) const;
    bool isOutOfService(bacnet::ObjectId point) const;

    std::uint32_t deviceInstance_;
    std::string deviceName_;
    PointValues values_;
    // By packed object identifier; an input is out of service while here.
    std::map<std::uint32_t, Override> overrides_;
};

}  // namespace sim
