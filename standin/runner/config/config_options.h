// The configuration's keys that stand for the run's options (http,
// forward, hostName, pluginOutput): each takes the place of its option
// where the command line leaves it out, so that a service runs from its
// configuration alone, and a command line given by hand still wins.
#pragma once

#include "standin/runner/config/command_line.h"
#include "standin/runner/config/host_config.h"

namespace standin {

// `commandLine` with the keys of `config` where it gives no option of
// theirs. Throws ConfigError, naming `configFile`, for --host-name when
// neither the command line nor the file forwards.
RunnerOptions withConfigKeys(RunnerOptions commandLine, const HostConfig& config,
                             const std::string& configFile);

}  // namespace standin
