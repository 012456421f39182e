#include "standin/runner/runner_observer.h"

#include <chrono>
#include <optional>
#include <string>

#include "standin/history/record_text.h"
#include "standin/runner/event_line.h"
#include "standin/time/local_time.h"

namespace standin {

bool RunnerObserver::onHostCall(const HostCall& call) {
    if (call.service == "SendSP") {
        postRecord(call);
        return true;
    }
    bool result = call.service != "DoBatchCheckThreshold";
    if (call.service == "SaveDeviceHistory") {
        result = saveRecord(call);
    }
    // The event follows the commit, so a runner killed between the two
    // never leaves a SaveDeviceHistory line whose row is missing (a save
    // that failed is reported on standard error).
    if ((outputs_.events != nullptr || outputs_.live != nullptr) && isEventService(call.service)) {
        std::string line = eventJsonLine(call);
        if (outputs_.events != nullptr) {
            outputs_.events->write(line);
        }
        if (outputs_.live != nullptr) {
            outputs_.live->eventHappened(call.dataId, std::move(line));
        }
    }
    return result;
}

void RunnerObserver::postRecord(const HostCall& call) {
    if (outputs_.records != nullptr) {
        outputs_.records->write(recordJsonLine(call.dataId, call.args["dataType"].asInt(), call.bytes));
    }
    if (outputs_.summaries != nullptr) {
        outputs_.summaries->write(recordSummary(call.dataId, call.bytes));
    }
    if (outputs_.live != nullptr) {
        outputs_.live->recordPosted(call.dataId, call.bytes);
    }
    // A record handed back by a restore is no round of polling.
    if (outputs_.rounds.counting()) {
        if (const auto line = outputs_.health.roundCompleted(call.dataId, std::chrono::system_clock::now())) {
            reportProblem(*line);
        }
    }
    // Counted last: the run may end on this round, and its lines are out.
    outputs_.rounds.countRound(call.dataId);
}

void RunnerObserver::onReadFailed(std::uint32_t dataId, const std::string& /*address*/,
                                  const FailedRead& failed) {
    for (const std::string& line : outputs_.health.passFailed(dataId, failed)) {
        reportProblem(line);
    }
}

bool RunnerObserver::saveRecord(const HostCall& call) {
    // The host's clock, in the same local form as the record's own time.
    const std::string savedAt = localTimeText(std::chrono::system_clock::now());
    std::optional<std::string> news;
    bool saved = false;
    try {
        outputs_.history.append(call.dataId, savedAt, call.bytes);
        saved = true;
        if (outputs_.live != nullptr) {
            outputs_.live->rowSaved();
        }
        news = unsaved_.succeeded();
    } catch (const HistoryError& error) {
        // Runs on the device's thread, inside its round: the device goes
        // on, the user learns that records are missing from the history.
        news = unsaved_.failed(std::string(error.what()) + " (data id " + std::to_string(call.dataId) + ")");
    }
    if (news) {
        reportProblem(*news);
    }
    return saved;
}

}  // namespace standin
