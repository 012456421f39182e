// A flag that one thread waits for, with a deadline, and any thread raises:
// how an answer or a stop reaches a session that sleeps on its request.
//
// Why not a mutex and a condition variable: glibc's condition variable
// takes its mutex back on waking in the state that says other threads may
// wait for it, so the next unlock makes a futex system call whoever waits.
// Here an answer costs the one wake that any sleeping receiver costs, and
// nothing when the answer comes before its waiter sleeps.
//
// The protocol, in the word alone (a Linux futex):
// - Lowered: nobody waits. Sleeping: the waiter is about to sleep or sleeps
//   on the word. Raised: raise() was called since the last lower().
// - Only the waiter lowers the flag and sleeps on it; raise() may come from
//   any thread at any time, wait() loops over early and spurious wake-ups.
// - raise() says whether the waiter sleeps: the caller then wakes it with
//   wakeWaiter(), which may come after letting go of its own locks.
// - Sequentially consistent atomics throughout: what the raising thread
//   wrote before raise() is seen by the waiter once wait() has seen the
//   flag raised, and a raise() after the waiter's lower() is never lost.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace standin {

class WaitableFlag {
public:
    // Back to lowered, for the next wait; from the waiter's thread.
    void lower();

    // Raises the flag; true when its waiter sleeps and must be woken.
    bool raise();

    // Wakes the waiter after raise() said it sleeps.
    void wakeWaiter();

    // Waits until the flag is raised or `deadline` passes; whether it was
    // raised. From the waiter's thread only.
    bool wait(std::chrono::steady_clock::time_point deadline);

private:
    enum Word : std::uint32_t { Lowered, Sleeping, Raised };

    // The kernel's futex calls read the word as a plain 32-bit integer.
    static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    std::atomic<std::uint32_t> word_{Lowered};
};

}  // namespace standin
