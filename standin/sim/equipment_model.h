// The simulated equipment's objects: its Device object, the binary inputs
// and the analog inputs, and what each of their properties reads as. An
// answer is a value or the Error a BACnet server gives for the request.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "standin/bacnet/application_value.h"
#include "standin/bacnet/error.h"
#include "standin/bacnet/read_property.h"
#include "standin/sim/point_pattern.h"
#include "standin/sim/point_values.h"

namespace sim {

using PropertyAnswer = std::variant<bacnet::ApplicationValue, bacnet::BacnetError>;

// What the Device object and the I-Am tell about the equipment.
constexpr std::uint32_t SimMaxApduLengthAccepted = 1476;
constexpr std::uint16_t SimVendorIdentifier = 0;

class EquipmentModel {
public:
    EquipmentModel(std::uint32_t deviceInstance, PointValues values);

    std::uint32_t deviceInstance() const { return deviceInstance_; }

    // `elapsed` is the time since the simulator started: points the values
    // file does not fix follow their pattern.
    PropertyAnswer readProperty(const bacnet::ReadPropertyRequest& request, SimClock::duration elapsed) const;

private:
    PropertyAnswer readDeviceProperty(BACNET_PROPERTY_ID property) const;
    PropertyAnswer readPointProperty(bacnet::ObjectId point, BACNET_PROPERTY_ID property,
                                     SimClock::duration elapsed) const;
    bacnet::ApplicationValue presentValue(bacnet::ObjectId point, SimClock::duration elapsed) const;

    std::uint32_t deviceInstance_;
    std::string deviceName_;
    PointValues values_;
};

}  // namespace sim
