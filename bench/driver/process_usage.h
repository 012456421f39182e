// What a running process costs, read from /proc: CPU time so far and
// resident memory now.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace bench {

struct ProcessUsage {
    double cpuSeconds = 0.0;  // user and system time of all its threads
    std::uint64_t residentKib = 0;
    unsigned threads = 0;
};

// Throws std::runtime_error when the process is gone.
ProcessUsage readProcessUsage(pid_t pid);

}  // namespace bench
