// The process's own figures, read from /proc as Prometheus's client
// libraries do, under the names they use (process_cpu_seconds_total, ...).
#pragma once

#include <cstdint>
#include <optional>

namespace standin {

struct ProcessFigures {
    double cpuSeconds = 0;
    double startTimeSeconds = 0;  // since the Unix epoch
    std::uint64_t residentBytes = 0;
    std::uint64_t virtualBytes = 0;
    std::uint64_t openFds = 0;
    std::uint64_t maxFds = 0;
    std::uint64_t threads = 0;
};

// Nothing where /proc cannot be read.
std::optional<ProcessFigures> readProcessFigures();

// The descriptors this process has open; 0 where /proc cannot tell.
std::uint64_t openDescriptors();

}  // namespace standin
