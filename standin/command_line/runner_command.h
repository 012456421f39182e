// One of zevo-host's commands besides running devices, `zevo-host NAME ...`,
// with options and a --help of its own. Each command is one file pair,
// standin/commands/NAME_command.{h,cpp}, that returns its RunnerCommand,
// listed once in standin/runner/runner_commands.cpp.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "standin/command_line/command_line_grammar.h"

namespace standin {

struct RunnerCommand {
    std::string name;
    // The synopsis after "zevo-host NAME", e.g. "ADDRESS [OPTION]...".
    std::string usage;
    // One sentence, under 70 characters: the command's line in
    // zevo-host --help, and the description in its own --help.
    std::string purpose;
    // Declares the command's options and operands on `grammar`, bound to state
    // that the function it returns owns; that function runs the command once
    // its line is parsed and returns the exit status. It runs with no signal
    // blocked: a command that must stop cleanly on SIGINT or SIGTERM handles
    // them itself.
    std::function<std::function<int()>(CommandLineGrammar& grammar)> declare;
};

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
