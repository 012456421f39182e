#include "standin/bacnet/waitable_flag.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

namespace standin {

namespace {

std::uint32_t* futexWord(std::atomic<std::uint32_t>& word) {
    return reinterpret_cast<std::uint32_t*>(&word);
}

// The call whose time-out has the layout of this build's timespec: a
// 32-bit system built with a 64-bit time_t has its own.
#if defined(SYS_futex_time64)
constexpr long kFutexCall = sizeof(long) == 4 && sizeof(time_t) == 8 ? SYS_futex_time64 : SYS_futex;
#else
constexpr long kFutexCall = SYS_futex;
#endif

}  // namespace

void WaitableFlag::lower() {
    word_.store(Lowered);
}

bool WaitableFlag::raise() {
    return word_.exchange(Raised) == Sleeping;
}

void WaitableFlag::wakeWaiter() {
    syscall(kFutexCall, futexWord(word_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

bool WaitableFlag::wait(std::chrono::steady_clock::time_point deadline) {
    // steady_clock is CLOCK_MONOTONIC, which FUTEX_WAIT_BITSET measures
    // an absolute time-out against.
    const auto sinceEpoch = deadline.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    const timespec until{static_cast<time_t>(seconds.count()),
                         static_cast<long>(std::chrono::nanoseconds(sinceEpoch - seconds).count())};
    for (;;) {
        std::uint32_t seen = word_.load();
        if (seen == Raised) return true;
        if (seen == Lowered && !word_.compare_exchange_strong(seen, Sleeping)) continue;
        if (std::chrono::steady_clock::now() >= deadline) return word_.load() == Raised;
        // Returns when woken, when the word is no longer Sleeping, at the
        // deadline or on a signal: the loop looks again in every case.
        syscall(kFutexCall, futexWord(word_), FUTEX_WAIT_BITSET_PRIVATE, Sleeping, &until, nullptr,
                FUTEX_BITSET_MATCH_ANY);
    }
}

}  // namespace standin
