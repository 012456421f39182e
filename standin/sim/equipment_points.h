// The points the simulated equipment serves: the binary and analog inputs a
// vatu_korm1 device polls, each with a present value. The equipment keeps
// its own list, as a real one would, rather than the plug-in's; a test
// holds the two equal (tests/sim/equipment_points_test.cpp).
#pragma once

#include <cstdint>

#include "standin/bacnet/codec/object_id.h"

namespace sim {

constexpr std::uint32_t kFirstBinaryInput = 3000253;
constexpr std::uint32_t kLastBinaryInput = 3000271;
constexpr std::uint32_t kFirstAnalogInput = 3000244;
constexpr std::uint32_t kLastAnalogInput = 3000247;

inline bool isEquipmentPoint(bacnet::ObjectId object) {
    switch (object.type) {
        case OBJECT_BINARY_INPUT:
            return object.instance >= kFirstBinaryInput && object.instance <= kLastBinaryInput;
        case OBJECT_ANALOG_INPUT:
            return object.instance >= kFirstAnalogInput && object.instance <= kLastAnalogInput;
        default:
            return false;
    }
}

}  // namespace sim
