#include "standin/sim/point_pattern.h"

#include <array>
#include <cmath>

#include "standin/sim/equipment_points.h"

namespace sim {

namespace {

struct AnalogWave {
    double centre;
    double amplitude;
    double periodSeconds;
};

// A room temperature (°C), a relative humidity (%), a mains voltage (V) and
// a load current (A), each drifting on its own period of several minutes.
constexpr std::array<AnalogWave, kLastAnalogInput - kFirstAnalogInput + 1> kAnalogWaves = {{
    {22.0, 2.5, 600.0},
    {45.0, 8.0, 900.0},
    {230.0, 4.0, 300.0},
    {16.0, 3.0, 420.0},
}};

constexpr double kPi = 3.14159265358979323846;

}  // namespace

double patternValue(bacnet::ObjectId point, SimClock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    if (point.type == OBJECT_BINARY_INPUT) {
        const std::uint32_t index = point.instance - kFirstBinaryInput;
        // Periods of 20 to 48 s, and neighbours start in opposite states, so
        // that the inputs do not all flip together.
        const double periodSeconds = 20.0 + 7.0 * (index % 5);
        const auto toggles = static_cast<std::uint64_t>(seconds / periodSeconds);
        return static_cast<double>((toggles + index) % 2);
    }
    const AnalogWave& wave = kAnalogWaves[point.instance - kFirstAnalogInput];
    return wave.centre + wave.amplitude * std::sin(2 * kPi * seconds / wave.periodSeconds);
}

}  // namespace sim
