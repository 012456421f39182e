// The simulated equipment serves exactly the points the plug-in polls, in
// the order of the plug-in's record, which the host's readers of the
// record name them by too.
#include <gtest/gtest.h>

#include <cstdint>

#include "acquisition/point_table.h"
#include "standin/history/record_fields.h"
#include "standin/sim/equipment_points.h"

namespace {

TEST(EquipmentPointsTest, EquipmentServesThePointsThePluginPolls) {
    const struct {
        BACnetObjectType type;
        const std::uint32_t* polled;
        std::size_t count;
        std::uint32_t first;
        std::uint32_t last;
        std::uint32_t firstInRecord;
    } kinds[] = {
        {OBJECT_BINARY_INPUT, vatu::kBinaryInputInstances.data(), vatu::kBinaryInputInstances.size(),
         sim::kFirstBinaryInput, sim::kLastBinaryInput, standin::kFirstBinaryInput},
        {OBJECT_ANALOG_INPUT, vatu::kAnalogInputInstances.data(), vatu::kAnalogInputInstances.size(),
         sim::kFirstAnalogInput, sim::kLastAnalogInput, standin::kFirstAnalogInput},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.type);
        // The plug-in polls the range in order, one instance after another,
        // so range and list are the same set of points.
        ASSERT_EQ(kind.count, kind.last - kind.first + 1);
        for (std::size_t k = 0; k < kind.count; ++k) {
            EXPECT_EQ(kind.polled[k], kind.first + k) << "point " << k;
            EXPECT_TRUE(sim::isEquipmentPoint({kind.type, kind.polled[k]}));
        }
        EXPECT_EQ(kind.firstInRecord, kind.polled[0]);
        EXPECT_FALSE(sim::isEquipmentPoint({kind.type, kind.first - 1}));
        EXPECT_FALSE(sim::isEquipmentPoint({kind.type, kind.last + 1}));
    }
    EXPECT_FALSE(sim::isEquipmentPoint({OBJECT_ANALOG_INPUT, sim::kFirstBinaryInput}));
}

}  // namespace
