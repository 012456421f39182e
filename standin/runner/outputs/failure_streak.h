// Failures of one output (a lines file, the history) that keep coming while
// a disk is full: told once when they start and once when writing works
// again, rather than once for each line or row, and counted, so that the
// run's exit status can say that something was lost.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace standin {

class FailureStreak {
public:
    // `output` names what fails in the messages (a path), `items` what is
    // left out of it ("lines", "records").
    FailureStreak(std::string output, std::string items)
        : output_(std::move(output)), items_(std::move(items)) {}

    // What to tell, if anything: the start of a streak. The caller tells it
    // after letting go of its own locks.
    std::optional<std::string> failed(const std::string& cause);
    // What to tell, if anything: the end of a streak.
    std::optional<std::string> succeeded();

    // Failures since the start.
    std::uint64_t failures() const;

private:
    const std::string output_;
    const std::string items_;
    mutable std::mutex mutex_;
    std::uint64_t failures_ = 0;
    std::uint64_t inStreak_ = 0;
};

}  // namespace standin
