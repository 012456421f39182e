/*
 * Holds the round counts and the stop and reload requests under one mutex, with one condition
 * variable for the waiting runner. Changes that can end a wait are made under the lock and then
 * notified, so a waiter cannot miss one between its check and its sleep.
 */
#include "standin/runner/supervision/round_tracker.h"

namespace standin {

void RoundTracker::track(std::uint32_t dataId) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An id already tracked keeps its count.
    rounds_.emplace(dataId, 0u);
}

void RoundTracker::forget(std::uint32_t dataId) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        rounds_.erase(dataId);
    }
    // The devices left may be the ones the run waits for.
    changed_.notify_all();
}

void RoundTracker::startCounting() {
    std::lock_guard<std::mutex> lock(mutex_);
    counting_ = true;
}

bool RoundTracker::counting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return counting_;
}

void RoundTracker::countRound(std::uint32_t dataId) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto device = rounds_.find(dataId);
        if (!counting_ || device == rounds_.end()) {
            return;
        }
        ++device->second;
    }
    changed_.notify_all();
}

void RoundTracker::requestStop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopRequested_ = true;
        // Running it under the lock means that ~StopInterruption cannot return while the callback
        // is still in use.
        if (interrupt_) {
            interrupt_();
        }
    }
    changed_.notify_all();
}

void RoundTracker::requestReload() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reloadRequested_ = true;
    }
    changed_.notify_all();
}

RoundTracker::StopInterruption::StopInterruption(RoundTracker& tracker, std::function<void()> interrupt)
    : tracker_(tracker) {
    // The check and the registration share one lock, so no stop can slip between them. There is
    // one slot: a second interruption would replace the first.
    std::lock_guard<std::mutex> lock(tracker_.mutex_);
    if (tracker_.stopRequested_) {
        interrupt();
    }
    tracker_.interrupt_ = std::move(interrupt);
}

RoundTracker::StopInterruption::~StopInterruption() {
    std::lock_guard<std::mutex> lock(tracker_.mutex_);
    tracker_.interrupt_ = nullptr;
}

bool RoundTracker::stopRequestedBy(Clock::time_point time) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Gives the predicate's value at the end, so a stop that arrives right at `time` still counts.
    return changed_.wait_until(lock, time, [this] { return stopRequested_; });
}

bool RoundTracker::stopRequested() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopRequested_;
}

RoundTracker::Wake RoundTracker::waitForEnd(std::optional<unsigned> rounds,
                                            std::optional<Clock::time_point> deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto ended = [&] { return stopRequested_ || (rounds && everyDeviceHasLocked(*rounds)); };
    const auto woken = [&] { return ended() || reloadRequested_; };
    if (deadline) {
        changed_.wait_until(lock, *deadline, woken);
    } else {
        changed_.wait(lock, woken);
    }
    // Without an end or a reload request, the deadline must have passed.
    if (ended() || !reloadRequested_) {
        return Wake::runEnded;
    }
    // Cleared before the caller reads the file, so a request that comes during that reload wakes
    // the next wait.
    reloadRequested_ = false;
    return Wake::reloadRequested;
}

bool RoundTracker::everyDeviceHas(unsigned rounds) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return everyDeviceHasLocked(rounds);
}

std::map<std::uint32_t, unsigned> RoundTracker::roundsByDevice() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return rounds_;
}

// The caller must hold mutex_. With 3 rounds asked for, counts of 3 and 2 give false.
bool RoundTracker::everyDeviceHasLocked(unsigned rounds) const {
    // Without this, a run with no devices would count as complete at once.
    if (rounds_.empty()) {
        return false;
    }
    for (const auto& device : rounds_) {
        if (device.second < rounds) {
            return false;
        }
    }
    return true;
}

}  // namespace standin
