// Every device has a socket of its own, so a host of many devices needs
// more file descriptors than a process gets by default (1024 on Debian).
// At the start the runner raises its soft limit to what the configuration
// needs, one descriptor per device and a margin for the rest of the host
// (history, live view, plug-in files), and to at least ten thousand
// devices' worth where the hard limit allows, so that devices added later
// (a device found by instance, a configuration read again) find room too.
// A hard limit below the configuration's need is told once: the devices
// beyond it are left out, each with the system's reason.
#pragma once

#include <sys/resource.h>

#include <cstddef>
#include <optional>
#include <string>

namespace standin {

// Descriptors the host keeps for everything but the devices' sockets.
constexpr rlim_t kDescriptorMargin = 256;
// Of those, what the host opens after its start (the history's files, the
// live view's connections), beyond what it has open then: for telling how
// many devices fit under a hard limit.
constexpr rlim_t kDescriptorsOpenedLater = 16;
// The fleet the soft limit is raised for at least.
constexpr std::size_t kDescriptorFleet = 10000;

struct DescriptorPlan {
    rlim_t soft = 0;
    // What to tell on standard error (without the program's name).
    std::optional<std::string> warning;
};

// The soft limit for `devices` devices, given the limits there are and the
// descriptors open now; never lower than `soft` already is.
DescriptorPlan planDescriptors(std::size_t devices, rlim_t soft, rlim_t hard, rlim_t open);

// Raises this process's soft limit for `devices` devices; the warning, if
// any, to tell.
std::optional<std::string> raiseDescriptorLimit(std::size_t devices);

}  // namespace standin
