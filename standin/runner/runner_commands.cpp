#include "standin/runner/runner_commands.h"

#include <chrono>
#include <memory>

#include "standin/commands/discover_command.h"
#include "standin/commands/history_command.h"
#include "standin/commands/probe_command.h"
#include "standin/os/signalled_stop.h"

namespace standin {

namespace {

// SIGINT or SIGTERM ends a history --follow as its rows' end would: the
// lines out are whole, and the exit status is the listing's.
StopWait followUntilStopSignal() {
    auto stop = std::make_shared<SignalledStop>();
    return [stop](std::chrono::milliseconds pause) { return stop->waitFor(pause); };
}

}  // namespace

const std::vector<RunnerCommand>& runnerCommands() {
    // A command is added here with one line, its file pair's function,
    // given what it needs of the system.
    static const std::vector<RunnerCommand> commands = {
        probeCommand(),
        discoverCommand(),
        historyCommand(followUntilStopSignal),
    };
    return commands;
}

}  // namespace standin
