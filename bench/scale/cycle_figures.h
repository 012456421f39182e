// Whether each device's rounds keep the 5 s cycle: a round is on cycle when
// it comes at most 6 s after the device's previous one (the 5 s pause plus
// at most one second of pass). A gap of G seconds spans floor(G / 5)
// cycles, of which at most one is on cycle; a pass lost to a time-out shows
// as such a gap, and so does a device still waiting for its next round when
// the window closes, or one that never posted a round at all.
#pragma once

#include <chrono>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "bench/scale/round_arrivals.h"

namespace bench {

struct CycleFigures {
    std::uint64_t rounds = 0;   // rounds that arrived inside the window
    std::uint64_t cycles = 0;   // cycles the window spans, over all devices
    std::uint64_t onCycle = 0;  // of those, the ones a round came on time for
    double medianGapSeconds = 0.0;
    double p99GapSeconds = 0.0;

    double onCycleFraction() const { return cycles == 0 ? 0.0 : static_cast<double>(onCycle) / cycles; }
};

// Gaps that end inside [from, to) count, for every device of `dataIds`.
CycleFigures cycleFigures(const std::unordered_map<std::uint32_t, std::vector<SteadyTime>>& arrivals,
                          const std::vector<std::uint32_t>& dataIds, SteadyTime from, SteadyTime to);

}  // namespace bench
