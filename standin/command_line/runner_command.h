// One of zevo-host's commands besides running devices, `zevo-host NAME ...`,
// with options and a --help of its own. Each command is one file pair,
// standin/commands/NAME_command.{h,cpp}, that returns its RunnerCommand,
// listed once in standin/runner/runner_commands.cpp.
#pragma once

#include <functional>
#include <string>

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

}  // namespace standin
