// Counts the rounds of each running device (a round is one record posted)
// and tells the runner when to end: every device has the rounds asked for,
// the time is up, or a stop was asked for (a signal); and when to read its
// configuration again (SIGHUP).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace standin {

class RoundTracker {
public:
    using Clock = std::chrono::steady_clock;

    // A device whose rounds count towards the end of the run.
    void track(std::uint32_t dataId);
    // A device that turned out not to run after all: it no longer counts.
    void forget(std::uint32_t dataId);

    // Rounds count only from here on: a record handed back by a restore
    // is posted again, but it is not a poll of the equipment.
    void startCounting();
    bool counting() const;
    void countRound(std::uint32_t dataId);

    void requestStop();
    // Wakes waitForEnd to read the configuration again. Requests that come
    // while one waits to be taken make one reload: each reads the file as
    // it is then.
    void requestReload();

    // While it lives, a stop asked for runs `interrupt` (at once when one
    // was asked for already): how a wait that does not watch this tracker
    // (the first Who-Is of devices by instance) ends on a stop. `interrupt`
    // runs under the tracker's lock, so it must only wake the wait, never
    // wait itself.
    class StopInterruption {
    public:
        StopInterruption(RoundTracker& tracker, std::function<void()> interrupt);
        ~StopInterruption();
        StopInterruption(const StopInterruption&) = delete;
        StopInterruption& operator=(const StopInterruption&) = delete;

    private:
        RoundTracker& tracker_;
    };

    // Waits until `time` unless a stop is asked for first; whether one was.
    // A start that spreads its devices over seconds pauses here, so that a
    // stop ends it at once.
    bool stopRequestedBy(Clock::time_point time);
    bool stopRequested() const;

    enum class Wake { runEnded, reloadRequested };

    // Waits until every tracked device has `rounds` rounds (when given), the
    // deadline has passed (when given) or a stop was asked for: runEnded;
    // or until a reload is asked for, which it takes: reloadRequested. An
    // end wins over a reload asked for at the same time.
    Wake waitForEnd(std::optional<unsigned> rounds, std::optional<Clock::time_point> deadline);

    // Whether every tracked device has at least `rounds` rounds; false when
    // no device is tracked.
    bool everyDeviceHas(unsigned rounds) const;

    // The rounds of each tracked device so far, by data id.
    std::map<std::uint32_t, unsigned> roundsByDevice() const;

private:
    bool everyDeviceHasLocked(unsigned rounds) const;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::uint32_t, unsigned> rounds_;
    bool counting_ = false;
    bool stopRequested_ = false;
    bool reloadRequested_ = false;
    // Set by a StopInterruption while it lives.
    std::function<void()> interrupt_;
};

}  // namespace standin
