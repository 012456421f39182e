// The host run's services to every device: it saves each record to the
// history, posted records go to the records file (and to the demo's
// watchers), the alarm and history calls to the events file, each post
// counts a round, and each failed request an abandoned pass; with a live
// view, its book hears of the records, the events and the saves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "standin/history/history_store.h"
#include "standin/host/host_call.h"
#include "standin/host/host_services.h"
#include "standin/runner/live_book.h"
#include "standin/runner/outputs/failure_streak.h"
#include "standin/runner/outputs/line_sink.h"
#include "standin/runner/supervision/device_health.h"
#include "standin/runner/supervision/round_tracker.h"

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

class RunnerObserver : public HostServices {
public:
    explicit RunnerObserver(RunnerOutputs outputs)
        : outputs_(outputs), unsaved_(outputs.history.path(), "records") {}

    void settingsTaken(std::uint32_t /*dataId*/) override {}
    void postRecord(std::uint32_t dataId, int dataType, RecordBytes record, bool delayed) override;

    // The stand-in host evaluates no alarm rules: it takes every threshold
    // check and report (true), and no batch of rules ever fires (false).
    void reset(std::uint32_t dataId) override;
    bool checkThreshold(std::uint32_t dataId, const ThresholdCheck& check) override;
    bool checkThresholdBool(std::uint32_t dataId, const BoolThresholdCheck& check) override;
    bool checkAnalogueReport(std::uint32_t dataId, const std::string& signalId, float value) override;
    bool checkRules(std::uint32_t dataId, const std::vector<rule_value>& rules) override;

    // Whether the row was committed.
    bool saveHistory(std::uint32_t dataId, RecordBytes record) override;

    // Each failed request abandons its pass: the device's health takes it,
    // and its lines go to standard error.
    void readFailed(std::uint32_t dataId, const std::string& address, const FailedRead& failed) override;

    // The records whose save to the history failed, since the start.
    std::uint64_t unsavedRecords() const { return unsaved_.failures(); }

private:
    // Whether anybody hears of events: the call's text is made only then.
    bool eventsHeard() const { return outputs_.events != nullptr || outputs_.live != nullptr; }
    void eventHappened(const HostCall& call);

    RunnerOutputs outputs_;
    FailureStreak unsaved_;
};

}  // namespace standin
