#include "standin/commands/history_command.h"

#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>

#include <boost/program_options/value_semantic.hpp>

#include "standin/command_line/option_values.h"
#include "standin/commands/history_listing.h"
#include "standin/history/history_store.h"
#include "standin/os/stop_signals.h"
#include "standin/time/local_time.h"

namespace standin {
namespace {

namespace po = boost::program_options;

UnixSeconds instantGiven(const std::string& text) {
    const std::optional<UnixSeconds> instant = instantOf(text);
    if (!instant) {
        throw RefusedValue(std::string("not a time ") + kTimeForm);
    }
    return *instant;
}

HistoryFormat historyFormat(const std::string& text) {
    if (text == "jsonl") {
        return HistoryFormat::jsonLines;
    }
    if (text == "csv") {
        return HistoryFormat::csv;
    }
    throw RefusedValue("neither jsonl nor csv");
}

// SIGINT or SIGTERM ends a --follow as a stop: the lines out are whole,
// and the exit status is the listing's.
class FollowStop {
public:
    // The stop is the listing's end, as the end of the rows is without
    // --follow: nothing to tell.
    FollowStop() : signals_([this](const std::string&) { request(); }) {}

    bool waitFor(std::chrono::milliseconds pause) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, pause, [this] { return stopped_; });
    }

private:
    void request() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopped_ = false;  // guarded by mutex_
    // Last, so that it ends (and its watcher stops calling request) first.
    StopSignals signals_;
};

// SQLite opens the history's files by name, and would wait for ever on a
// FIFO there, before any signal is taken.
void refuseHistoryThatIsNoFile(const std::string& path) {
    if (const std::optional<HistoryFileFault> fault = historyFileThatIsNoFile(path)) {
        throw std::runtime_error(fault->file + ": cannot open: " + fault->reason);
    }
}

int runListing(const HistoryListingOptions& options) {
    refuseHistoryThatIsNoFile(options.historyPath);
    if (!options.follow) {
        return listHistory(options, std::cout, [](std::chrono::milliseconds) { return true; });
    }
    FollowStop stop;
    return listHistory(options, std::cout,
                       [&stop](std::chrono::milliseconds pause) { return stop.waitFor(pause); });
}

}  // namespace

RunnerCommand historyCommand() {
    RunnerCommand command;
    command.name = "history";
    command.usage =
        "[--history FILE] [--data-id N]... [--since TIME] [--until TIME] [--format jsonl|csv] [--follow]";
    command.purpose = "print the saved rows of a history, oldest first";
    command.declare = [](CommandLineGrammar& grammar) -> std::function<int()> {
        auto options = std::make_shared<HistoryListingOptions>();
        options->historyPath = "zevo-history.db";
        grammar.addOptions()("history", po::value(&options->historyPath)->value_name("FILE"),
                             "the SQLite history to read, opened read-only (a running host goes on saving); "
                             "default zevo-history.db in the working directory")(
            "data-id",
            convertedList<std::uint32_t>(
                [options](const std::vector<std::uint32_t>& ids) { options->filter.dataIds = ids; },
                [](const std::string& text) {
                    return static_cast<std::uint32_t>(wholeNumber(text, 0, 0xFFFFFFFFu));
                })
                ->value_name("N"),
            "only the rows of this data id; given again, of each; default every device")(
            "since", converted(&options->filter.since, instantGiven)->value_name("TIME"),
            "only rows saved at TIME or later, YYYY-MM-DDTHH:MM[:SS] (T or a space), ending in Z or "
            "+HH:MM/-HH:MM, or local time without; default the first")(
            "until", converted(&options->filter.until, instantGiven)->value_name("TIME"),
            "only rows saved at TIME or earlier, in the same form; default the last")(
            "format", converted(&options->format, historyFormat)->value_name("jsonl|csv"),
            "jsonl: the --records line with seq and savedAt first; csv: a header, then seq, savedAt, "
            "dataId, time and a column per point (bi3000253 ... ai3000247); default jsonl")(
            "follow", po::bool_switch(&options->follow),
            "go on printing rows as a running host saves them, until SIGINT or SIGTERM");
        return [options] { return runListing(*options); };
    };
    return command;
}

}  // namespace standin
