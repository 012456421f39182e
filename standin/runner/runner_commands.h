// zevo-host's commands, and the dispatch from its first word to one of
// them.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "standin/command_line/runner_command.h"

namespace standin {

// Every command, in the order zevo-host --help lists them.
const std::vector<RunnerCommand>& runnerCommands();

// When the first of `arguments` (the words after the program's name) is a
// word and not an option, runs that command with the others and returns its
// exit status; a word that names no command is bad usage. Nothing when the
// line starts with an option: it is a run of devices. An exception out of
// a command's run is reported as "zevo-host NAME: what", status 1.
std::optional<int> dispatchRunnerCommand(const std::vector<RunnerCommand>& commands,
                                         const std::vector<std::string>& arguments, std::ostream& out,
                                         std::ostream& err);

// The list of commands for zevo-host --help; empty when there are none.
std::string commandsText(const std::vector<RunnerCommand>& commands);

}  // namespace standin
