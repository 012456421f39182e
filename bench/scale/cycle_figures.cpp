/*
 * Walks one device's arrival times at a time, turning them into gaps, and adds up rounds, cycles
 * and on-cycle rounds over the devices asked for. The walk stops at the first time at or past the
 * window's end, so a device's times must be in ascending order.
 */
#include "bench/scale/cycle_figures.h"

#include <algorithm>
#include <cmath>

#include "bench/driver/figures.h"

namespace bench {

namespace {

constexpr double kCycleSeconds = 5.0;
constexpr double kOnCycleGapSeconds = 6.0;

double seconds(SteadyTime later, SteadyTime earlier) {
    return std::chrono::duration<double>(later - earlier).count();
}

// At least 1, so that a round on cycle has a cycle to count against: a gap of 3 s gives 1, not 0,
// and one of 12 s gives 2.
std::uint64_t cyclesIn(double gapSeconds) {
    return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::floor(gapSeconds / kCycleSeconds)));
}

}  // namespace

CycleFigures cycleFigures(const std::unordered_map<std::uint32_t, std::vector<SteadyTime>>& arrivals,
                          const std::vector<std::uint32_t>& dataIds, SteadyTime from, SteadyTime to) {
    static const std::vector<SteadyTime> none;
    CycleFigures figures;
    std::vector<double> gaps;
    for (const std::uint32_t dataId : dataIds) {
        const auto found = arrivals.find(dataId);
        const std::vector<SteadyTime>& times = found == arrivals.end() ? none : found->second;
        // Where the device's current gap began: its last round before the
        // window, or the window's opening when it had none.
        SteadyTime previous = from;
        for (const SteadyTime time : times) {
            if (time < from) {
                previous = time;
                continue;
            }
            if (time >= to) {
                break;
            }
            const double gap = seconds(time, previous);
            gaps.push_back(gap);
            ++figures.rounds;
            figures.cycles += cyclesIn(gap);
            figures.onCycle += gap <= kOnCycleGapSeconds ? 1 : 0;
            previous = time;
        }
        const double open = seconds(to, previous);
        // No round ended this gap, so it adds cycles but no entry in `gaps`. At 4 s the next round
        // is not yet late and nothing is added; at 11 s two cycles are.
        if (open > kOnCycleGapSeconds) {
            figures.cycles += cyclesIn(open);
        }
    }
    figures.medianGapSeconds = percentile(gaps, 0.5);
    figures.p99GapSeconds = percentile(gaps, 0.99);
    return figures;
}

}  // namespace bench
