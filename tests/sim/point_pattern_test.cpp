// The built-in pattern: live, but slow enough to read as equipment data.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>

#include "standin/sim/equipment_points.h"
#include "standin/sim/point_pattern.h"

namespace sim {
namespace {

using std::chrono::seconds;

// Takes one sample a second over 300 s, so that the gap between flips and the number of flips are
// judged in the same pass.
TEST(PointPattern, BinaryInputsToggleEveryFewTensOfSeconds) {
    for (std::uint32_t instance = kFirstBinaryInput; instance <= kLastBinaryInput; ++instance) {
        SCOPED_TRACE(instance);
        const bacnet::ObjectId point{OBJECT_BINARY_INPUT, instance};
        double previous = patternValue(point, seconds(0));
        // Starting from 0 holds the first flip to the gap as well: one at second 19 fails, one at
        // second 20 passes.
        int lastChange = 0;
        int changes = 0;
        for (int second = 1; second <= 300; ++second) {
            const double value = patternValue(point, seconds(second));
            ASSERT_TRUE(value == 0 || value == 1) << value;
            if (value == previous) {
                continue;
            }
            EXPECT_GE(second - lastChange, 20) << "flips too fast at " << second << " s";
            lastChange = second;
            previous = value;
            ++changes;
        }
        // Gaps of 20 s allow at most 15 flips in 300 s; five flips mean one a minute on average.
        EXPECT_GE(changes, 5) << "too still for a demonstration";
    }
}

TEST(PointPattern, NeighbouringBinaryInputsDoNotAllShowTheSame) {
    std::set<double> shown;
    for (std::uint32_t instance = kFirstBinaryInput; instance <= kLastBinaryInput; ++instance) {
        shown.insert(patternValue({OBJECT_BINARY_INPUT, instance}, seconds(0)));
    }
    // Binary inputs show 0 or 1, so two distinct values in the set mean that both states are on
    // show at the start.
    EXPECT_EQ(shown.size(), 2u);
}

TEST(PointPattern, AnalogInputsDriftSlowlyAroundPlausibleValues) {
    struct Range {
        std::uint32_t instance;
        double low;
        double high;
    };
    const Range ranges[] = {
        {3000244, 15, 30},    // room temperature
        {3000245, 30, 60},    // humidity
        {3000246, 220, 240},  // mains voltage
        {3000247, 10, 20},    // load current
    };
    for (const Range& range : ranges) {
        SCOPED_TRACE(range.instance);
        const bacnet::ObjectId point{OBJECT_ANALOG_INPUT, range.instance};
        // Both extremes begin with the sample at second 0, so the loop can start at 1 and compare
        // with the second before.
        double lowest = patternValue(point, seconds(0));
        double highest = lowest;
        for (int second = 1; second <= 3600; ++second) {
            const double value = patternValue(point, seconds(second));
            ASSERT_GE(value, range.low);
            ASSERT_LE(value, range.high);
            // A five-second poll sees a change, never a jump.
            EXPECT_LT(std::fabs(value - patternValue(point, seconds(second - 1))),
                      0.2 * (range.high - range.low));
            lowest = std::fmin(lowest, value);
            highest = std::fmax(highest, value);
        }
        // For the room temperature, 0.1 of the width 15 asks for a spread above 1.5 within the
        // hour, while the step between neighbouring seconds has to stay below 0.2 of it, which is
        // 3.
        EXPECT_GT(highest - lowest, 0.1 * (range.high - range.low)) << "too still for a demonstration";
    }
}

}  // namespace
}  // namespace sim
