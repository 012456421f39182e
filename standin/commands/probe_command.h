// `zevo-host probe ADDRESS [--bind IPv4:PORT] [--timeout-ms N] [--json]`:
// probe.h's pass as one of the runner's commands.
#pragma once

#include "standin/command_line/runner_command.h"

namespace standin {

RunnerCommand probeCommand();

}  // namespace standin
