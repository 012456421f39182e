// zevo-host's commands, each given what it needs of the system.
#pragma once

#include <vector>

#include "standin/command_line/runner_command.h"

namespace standin {

// Every command, in the order zevo-host --help lists them.
const std::vector<RunnerCommand>& runnerCommands();

}  // namespace standin
