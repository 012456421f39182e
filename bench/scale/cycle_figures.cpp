#include "bench/scale/cycle_figures.h"

#include <cmath>

#include "bench/driver/figures.h"

namespace bench {

namespace {

constexpr double kCycleSeconds = 5.0;
constexpr double kOnCycleGapSeconds = 6.0;

}  // namespace

CycleFigures cycleFigures(const std::unordered_map<std::uint32_t, std::vector<SteadyTime>>& arrivals,
                          SteadyTime from, SteadyTime to)
{
    CycleFigures figures;
    std::vector<double> gaps;
    for (const auto& device : arrivals) {
        const std::vector<SteadyTime>& times = device.second;
        for (std::size_t k = 1; k < times.size(); ++k) {
            if (times[k] < from || times[k] >= to) {
                continue;
            }
            const double gap = std::chrono::duration<double>(times[k] - times[k - 1]).count();
            gaps.push_back(gap);
            ++figures.rounds;
            figures.cycles += std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::floor(gap / kCycleSeconds)));
            figures.onCycle += gap <= kOnCycleGapSeconds ? 1 : 0;
        }
    }
    figures.medianGapSeconds = percentile(gaps, 0.5);
    figures.p99GapSeconds = percentile(gaps, 0.99);
    return figures;
}

}  // namespace bench
