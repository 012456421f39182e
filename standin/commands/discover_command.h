// `zevo-host discover [--bind IPv4:PORT] [--interface NAME | --to
// IPv4[:PORT]] [--seconds S] [--low N] [--high N] [--json | --config]`: device_discovery.h's search
// as one of the runner's commands.
#pragma once

#include "standin/command_line/runner_command.h"

namespace standin {

RunnerCommand discoverCommand();

}  // namespace standin
