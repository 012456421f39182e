/*
 * Turns a run of write results into at most two messages, using a streak count that success resets
 * and a total that it leaves alone.
 */
#include "standin/runner/outputs/failure_streak.h"

namespace standin {

std::optional<std::string> FailureStreak::failed(const std::string& cause) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++failures_;
    // Tests the count before the increment: only a streak's first failure gets past this, while
    // later ones are still counted.
    if (inStreak_++ != 0) {
        return std::nullopt;
    }
    return output_ + ": cannot write: " + cause + "; " + items_ + " are left out until writing works again";
}

std::optional<std::string> FailureStreak::succeeded() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (inStreak_ == 0) {
        return std::nullopt;
    }
    const std::string count = std::to_string(inStreak_);
    inStreak_ = 0;
    return output_ + ": writing again; " + count + " " + items_ + " were left out";
}

std::uint64_t FailureStreak::failures() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_;
}

}  // namespace standin
