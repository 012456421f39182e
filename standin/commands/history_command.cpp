/*
 * Declares the history command and runs its listing on standard output. Parsing fills one shared
 * HistoryListingOptions, and the returned action passes it to runListing, which refuses a path
 * that is no file before listHistory opens the history. The caller's followStop is called only for
 * --follow, once that check has passed.
 */
#include "standin/commands/history_command.h"

#include <iostream>
#include <memory>
#include <utility>

#include <boost/program_options/value_semantic.hpp>

#include "standin/command_line/option_values.h"
#include "standin/commands/history_listing.h"
#include "standin/history/history_store.h"

namespace standin {
namespace {

namespace po = boost::program_options;

// The match is exact, so "CSV" is refused like any other unknown word.
HistoryFormat historyFormat(const std::string& text) {
    if (text == "jsonl") {
        return HistoryFormat::jsonLines;
    }
    if (text == "csv") {
        return HistoryFormat::csv;
    }
    throw RefusedValue("neither jsonl nor csv");
}

// SQLite opens the history's files by name, and would wait for ever on a
// FIFO there, before any signal is taken.
void refuseHistoryThatIsNoFile(const std::string& path) {
    if (const std::optional<HistoryFileFault> fault = historyFileThatIsNoFile(path)) {
        throw std::runtime_error(fault->file + ": cannot open: " + fault->reason);
    }
}

// The file check comes first, so a bad path is reported before followStop is called and before
// anything is printed.
int runListing(const HistoryListingOptions& options, const std::function<StopWait()>& followStop) {
    refuseHistoryThatIsNoFile(options.historyPath);
    if (!options.follow) {
        // listHistory returns at the end of the rows without calling this wait when follow is off;
        // it only fills the parameter. As followStop is not called, a plain listing takes no
        // signals.
        return listHistory(options, std::cout, [](std::chrono::milliseconds) { return true; });
    }
    // The wait made here is a temporary that lives until listHistory returns, so whatever it holds
    // is kept for the whole listing and released right after.
    return listHistory(options, std::cout, followStop());
}

}  // namespace

RunnerCommand historyCommand(std::function<StopWait()> followStop) {
    RunnerCommand command;
    command.name = "history";
    command.usage =
        "[--history FILE] [--data-id N]... [--since TIME] [--until TIME] [--format jsonl|csv] [--follow]";
    command.purpose = "print the saved rows of a history, oldest first";
    command.declare = [followStop =
                           std::move(followStop)](CommandLineGrammar& grammar) -> std::function<int()> {
        auto options = std::make_shared<HistoryListingOptions>();
        // Set before parsing: the option has no default value of its own, so this path stays
        // unless --history writes over it.
        options->historyPath = "zevo-history.db";
        grammar.addOptions()("history", po::value(&options->historyPath)->value_name("FILE"),
                             "the SQLite history to read, opened read-only (a running host goes on saving); "
                             "default zevo-history.db in the working directory")(
            "data-id",
            convertedList<std::uint32_t>(
                [options](const std::vector<std::uint32_t>& ids) { options->filter.dataIds = ids; },
                [](const std::string& text) {
                    // The upper bound is the largest 32-bit value, 4294967295, so the cast loses
                    // nothing.
                    return static_cast<std::uint32_t>(wholeNumber(text, 0, 0xFFFFFFFFu));
                })
                ->value_name("N"),
            "only the rows of this data id; given again, of each; default every device")(
            "since", converted(&options->filter.since, timeInstant)->value_name("TIME"),
            "only rows saved at TIME or later, YYYY-MM-DDTHH:MM[:SS] (T or a space), ending in Z or "
            "+HH:MM/-HH:MM, or local time without; default the first")(
            "until", converted(&options->filter.until, timeInstant)->value_name("TIME"),
            "only rows saved at TIME or earlier, in the same form; default the last")(
            "format", converted(&options->format, historyFormat)->value_name("jsonl|csv"),
            "jsonl: the --records line with seq and savedAt first; csv: a header, then seq, savedAt, "
            "dataId, time and a column per point (bi3000253 ... ai3000247); default jsonl")(
            "follow", po::bool_switch(&options->follow),
            "go on printing rows as a running host saves them, until SIGINT or SIGTERM");
        // Copies both captures: the shared options stay alive until the action runs, and declare
        // keeps its own followStop for a further call.
        return [options, followStop] { return runListing(*options, followStop); };
    };
    return command;
}

}  // namespace standin
