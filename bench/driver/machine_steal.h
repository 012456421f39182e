// How much of the machine's processor time its hypervisor gave to others:
// on a shared virtual machine the same code keeps or loses its cycle with
// it, so a figure taken over a window says how much of the window the
// machine really had.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

struct ProcessorTicks {
    std::uint64_t steal = 0;
    std::uint64_t total = 0;  // every state, steal included
};

// The machine's ticks so far, all processors together (/proc/stat); zeros
// where the kernel does not say.
ProcessorTicks readProcessorTicks();

// The same from a copy of /proc/stat's first line ("cpu ...").
ProcessorTicks parseProcessorTicks(const std::string& cpuLine);

// The share of the ticks between `from` and `to` that were stolen.
double stealFraction(const ProcessorTicks& from, const ProcessorTicks& to);

}  // namespace bench
