// The flag a session sleeps on: a raise is never lost, whether it comes
// before the wait, while the waiter sleeps, or races it; a lowered flag
// waits out its deadline.
#include "standin/bacnet/waitable_flag.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Long enough never to end a wait that a raise should end.
constexpr auto kNever = 30s;

TEST(WaitableFlag, RaisedBeforeTheWaitNeedsNoWakeAndEndsItAtOnce) {
    standin::WaitableFlag flag;
    EXPECT_FALSE(flag.raise());
    EXPECT_TRUE(flag.wait(Clock::now() + kNever));
    // It stays raised until the waiter lowers it.
    EXPECT_TRUE(flag.wait(Clock::now()));
}

TEST(WaitableFlag, LoweredFlagWaitsOutItsDeadline) {
    standin::WaitableFlag flag;
    flag.raise();
    flag.lower();
    const auto deadline = Clock::now() + 20ms;
    EXPECT_FALSE(flag.wait(deadline));
    EXPECT_GE(Clock::now(), deadline);
    // A deadline already past returns at once.
    EXPECT_FALSE(flag.wait(Clock::now() - 1s));
}

TEST(WaitableFlag, RaiseWakesAWaiterThatSleeps) {
    standin::WaitableFlag flag;
    std::atomic<bool> woken{false};
    std::thread waiter([&] { woken = flag.wait(Clock::now() + kNever); });
    // By then the waiter sleeps (and if it does not yet, it finds the flag
    // raised): either way the wait ends well before its deadline.
    std::this_thread::sleep_for(20ms);
    if (flag.raise()) flag.wakeWaiter();
    waiter.join();
    EXPECT_TRUE(woken);
}

TEST(WaitableFlag, NoRaiseIsLostOverManyHandOvers) {
    // Two threads take turns: each waits for its own flag, then raises the
    // other's. A lost raise would leave both waiting out kNever.
    constexpr int kTurns = 20000;
    standin::WaitableFlag ping;
    standin::WaitableFlag pong;
    bool lost = false;
    std::thread other([&] {
        for (int turn = 0; turn < kTurns; ++turn) {
            if (!ping.wait(Clock::now() + kNever)) return;
            ping.lower();
            if (pong.raise()) pong.wakeWaiter();
        }
    });
    for (int turn = 0; turn < kTurns && !lost; ++turn) {
        if (ping.raise()) ping.wakeWaiter();
        lost = !pong.wait(Clock::now() + kNever);
        pong.lower();
    }
    // After a lost raise the other thread may still wait for its turn.
    if (lost && ping.raise()) ping.wakeWaiter();
    other.join();
    EXPECT_FALSE(lost);
}

}  // namespace
