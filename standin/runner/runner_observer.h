// The runner's ear on every device: posted records go to the records file
// (and to the demo's watchers), the alarm and history calls to the events
// file, each saved record to the history, each post counts a round, and
// each failed request an abandoned pass; with a live view, its book hears
// of the records, the events and the saves.
#pragma once

#include <cstdint>

#include "standin/history/history_store.h"
#include "standin/host/host_observer.h"
#include "standin/runner/device_health.h"
#include "standin/runner/failure_streak.h"
#include "standin/runner/line_sink.h"
#include "standin/runner/live_book.h"
#include "standin/runner/round_tracker.h"

namespace standin {

struct RunnerOutputs {
    RoundTracker& rounds;
    DeviceHealth& health;
    HistoryStore& history;
    // Each may be absent: nobody asked for that output.
    LineSink* records = nullptr;
    LineSink* events = nullptr;
    LineSink* summaries = nullptr;
    LiveBook* live = nullptr;
};

class RunnerObserver : public HostObserver {
public:
    explicit RunnerObserver(RunnerOutputs outputs)
        : outputs_(outputs), unsaved_(outputs.history.path(), "records") {}

    // The stand-in host evaluates no alarm rules: it takes every threshold
    // check and report (true), and no batch of rules ever fires (false).
    // SaveDeviceHistory answers whether the row was committed.
    bool onHostCall(const HostCall& call) override;

    // Each failed request abandons its pass: the device's health takes it,
    // and its lines go to standard error.
    void onReadFailed(std::uint32_t dataId, const std::string& address, const FailedRead& failed) override;

    // The records whose save to the history failed, since the start.
    std::uint64_t unsavedRecords() const { return unsaved_.failures(); }

private:
    void postRecord(const HostCall& call);
    bool saveRecord(const HostCall& call);

    RunnerOutputs outputs_;
    FailureStreak unsaved_;
};

}  // namespace standin
