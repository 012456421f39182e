// A device's polling passes as its host saw them, read back from the
// recorded calls: which points each pass asked for, what came back, and
// the record it posted, if any.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "standin/host/host_call.h"
#include "tests/support/scripted_bacnet.h"

namespace faults {

struct PollPass {
    std::vector<testing_support::PointId> requested;
    // One per answer waited for; nothing where none came.
    std::vector<std::optional<std::uint32_t>> answers;
    std::optional<std::vector<std::uint8_t>> posted;
    // Records posted while the pass had not read all its points, or after
    // it posted its own.
    std::vector<std::vector<std::uint8_t>> strayPosts;

    // All 23 points, in the device's order, each answered.
    bool complete() const;
    bool failed() const { return !complete(); }
};

// The passes of device `dataId`, in order. A pass starts with the request
// for the first binary input. Records restored from cache are posted too:
// leave them out of `calls` first, or they count as stray.
std::vector<PollPass> pollPasses(const std::vector<standin::HostCall>& calls, std::uint32_t dataId);

// Every posted record comes from a complete pass and holds exactly that
// pass's answers, and every complete pass posted its record. Reports each
// breach as a test failure.
void expectRecordsFromCompletePasses(const std::vector<PollPass>& passes);

std::size_t countFailed(const std::vector<PollPass>& passes);
std::size_t countPosted(const std::vector<PollPass>& passes);

}  // namespace faults
