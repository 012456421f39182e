#include "standin/runner/runner_observer.h"

#include <chrono>
#include <optional>
#include <string>

#include "standin/history/record_text.h"
#include "standin/runner/outputs/event_line.h"
#include "standin/time/local_time.h"

namespace standin {

void RunnerObserver::eventHappened(const HostCall& call) {
    std::string line = eventJsonLine(call);
    if (outputs_.events != nullptr) {
        outputs_.events->write(line);
    }
    // The live view shows the events the host writes, and only those.
    if (outputs_.live != nullptr && outputs_.events != nullptr) {
        outputs_.live->eventHappened(call.dataId, std::move(line));
    }
}

void RunnerObserver::postRecord(std::uint32_t dataId, int dataType, RecordBytes record, bool /*delayed*/) {
    const std::vector<std::uint8_t> bytes = record.copy();
    if (outputs_.records != nullptr) {
        outputs_.records->write(recordJsonLine(dataId, dataType, bytes));
    }
    if (outputs_.summaries != nullptr) {
        outputs_.summaries->write(recordSummary(dataId, bytes));
    }
    if (outputs_.live != nullptr) {
        outputs_.live->recordPosted(dataId, bytes);
    }
    // A record handed back by a restore is no round of polling.
    if (outputs_.rounds.counting()) {
        if (const auto line = outputs_.health.roundCompleted(dataId, std::chrono::system_clock::now())) {
            reportProblem(LinePriority::info, *line);
        }
    }
    // Counted last: the run may end on this round, and its lines are out.
    outputs_.rounds.countRound(dataId);
}

void RunnerObserver::reset(std::uint32_t dataId) {
    if (eventsHeard()) {
        eventHappened(host_call::reset(dataId));
    }
}

bool RunnerObserver::checkThreshold(std::uint32_t dataId, const ThresholdCheck& check) {
    if (eventsHeard()) {
        eventHappened(host_call::checkThreshold(dataId, check));
    }
    return true;
}

bool RunnerObserver::checkThresholdBool(std::uint32_t dataId, const BoolThresholdCheck& check) {
    if (eventsHeard()) {
        eventHappened(host_call::checkThresholdBool(dataId, check));
    }
    return true;
}

bool RunnerObserver::checkAnalogueReport(std::uint32_t dataId, const std::string& signalId, float value) {
    if (eventsHeard()) {
        eventHappened(host_call::checkAOReport(dataId, signalId, value));
    }
    return true;
}

bool RunnerObserver::checkRules(std::uint32_t dataId, const std::vector<rule_value>& rules) {
    if (eventsHeard()) {
        eventHappened(host_call::doBatchCheckThreshold(dataId, rules));
    }
    return false;
}

void RunnerObserver::readFailed(std::uint32_t dataId, const std::string& /*address*/,
                                const FailedRead& failed) {
    for (const std::string& line : outputs_.health.passFailed(dataId, failed)) {
        reportProblem(LinePriority::warning, line);
    }
}

bool RunnerObserver::saveHistory(std::uint32_t dataId, RecordBytes record) {
    // The host's clock in local time, with the offset that keeps the hour
    // that repeats when clocks go back in order.
    const std::string savedAt = zonedTimeText(std::chrono::system_clock::now());
    std::optional<std::string> news;
    bool saved = false;
    try {
        outputs_.history.append(dataId, savedAt, record.copy());
        saved = true;
        if (outputs_.live != nullptr) {
            outputs_.live->rowSaved();
        }
        news = unsaved_.succeeded();
    } catch (const HistoryError& error) {
        // Runs on the device's thread, inside its round: the device goes
        // on, the user learns that records are missing from the history.
        news = unsaved_.failed(std::string(error.what()) + " (data id " + std::to_string(dataId) + ")");
    }
    if (news) {
        reportProblem(saved ? LinePriority::info : LinePriority::warning, *news);
    }
    // The event follows the commit, so a runner killed between the two
    // never leaves a SaveDeviceHistory line whose row is missing (a save
    // that failed is reported on standard error).
    if (eventsHeard()) {
        eventHappened(host_call::saveDeviceHistory(dataId, record));
    }
    return saved;
}

}  // namespace standin
