/*
 * Reads the kernel's processor tick counters and turns two readings, one from each end of a
 * window, into the stolen share.
 */
#include "bench/driver/machine_steal.h"

#include <fstream>
#include <sstream>
#include <string>

namespace bench {

ProcessorTicks readProcessorTicks() {
    std::ifstream stat("/proc/stat");
    std::string line;
    std::getline(stat, line);
    return parseProcessorTicks(line);
}

ProcessorTicks parseProcessorTicks(const std::string& line) {
    std::istringstream fields(line);
    std::string label;
    fields >> label;
    ProcessorTicks ticks;
    // An unreadable file leaves the line empty, so it ends here too, with zeros.
    if (label != "cpu") {
        return ticks;
    }
    // user nice system idle iowait irq softirq steal guest guest_nice; the
    // guest times are already inside user and nice.
    constexpr int kStealField = 7;
    // Stopping after steal keeps the guest times from being counted twice.
    constexpr int kCountedFields = 8;
    for (int field = 0; field < kCountedFields; ++field) {
        std::uint64_t value = 0;
        if (!(fields >> value)) {
            break;
        }
        ticks.total += value;
        if (field == kStealField) {
            ticks.steal = value;
        }
    }
    return ticks;
}

double stealFraction(const ProcessorTicks& from, const ProcessorTicks& to) {
    // Covers two all-zero readings and avoids dividing by zero; otherwise 30 stolen of 400 elapsed
    // ticks give 0.075.
    if (to.total <= from.total) {
        return 0.0;
    }
    return static_cast<double>(to.steal - from.steal) / static_cast<double>(to.total - from.total);
}

}  // namespace bench
