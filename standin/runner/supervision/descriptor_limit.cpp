/*
 * Works out how many file descriptors the process needs for its devices and raises the soft limit
 * to match. The arithmetic is a pure function of the device count, both limits and the open count,
 * while raiseDescriptorLimit reads those from the system, applies the plan and returns a text if a
 * call fails or the hard limit is too low.
 */
#include "standin/runner/supervision/descriptor_limit.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace standin {

namespace {

// The descriptors this process has open; 0 when /proc cannot tell.
rlim_t openDescriptors() {
    rlim_t open = 0;
    std::error_code error;
    // The directory is itself open during the walk, so its own descriptor is counted too.
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
         it.increment(error)) {
        ++open;
    }
    return open;
}

}  // namespace

DescriptorPlan planDescriptors(std::size_t devices, rlim_t soft, rlim_t hard, rlim_t open) {
    const rlim_t needed = static_cast<rlim_t>(devices) + kDescriptorMargin;
    const rlim_t wanted = static_cast<rlim_t>(std::max(devices, kDescriptorFleet)) + kDescriptorMargin;
    DescriptorPlan plan;
    // With 2000 devices, soft 1024, hard 1500 and 10 open, wanted is 10256 and is cut to 1500;
    // needed is 2256, so the warning says 1500 - (10 + 16) = 1474 devices fit.
    plan.soft = std::max(soft, hard == RLIM_INFINITY ? wanted : std::min(wanted, hard));
    if (hard != RLIM_INFINITY && hard < needed) {
        const rlim_t kept = open + kDescriptorsOpenedLater;
        const rlim_t devicesThatFit = hard > kept ? hard - kept : 0;
        plan.warning = "only " + std::to_string(hard) +
                       " file descriptors allowed (hard limit); devices beyond about " +
                       std::to_string(devicesThatFit) + " cannot open their sockets";
    }
    return plan;
}

std::optional<std::string> raiseDescriptorLimit(std::size_t devices) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return std::string("cannot read the file descriptor limit: ") + std::strerror(errno);
    }
    const DescriptorPlan plan = planDescriptors(devices, limit.rlim_cur, limit.rlim_max, openDescriptors());
    if (plan.soft != limit.rlim_cur) {
        limit.rlim_cur = plan.soft;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            return "cannot raise the file descriptor limit to " + std::to_string(plan.soft) + ": " +
                   std::strerror(errno);
        }
    }
    return plan.warning;
}

}  // namespace standin
