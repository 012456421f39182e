// The built zevo-host as a process of its own, with its files in a scratch
// directory: how the fault tests that kill it or feed it bad input start it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "standin/os/child_process.h"
#include "tests/support/scratch_directory.h"

namespace faults {

// Runs `launcher... ZEVO_HOST_PATH arguments...` (a launcher such as
// setpriv runs it as another user); its standard error goes to
// `stderrPath`, its standard output to a pipe (pipeStdout) or away.
std::unique_ptr<standin::ChildProcess> startRunner(const std::vector<std::string>& arguments,
                                                   const std::string& stderrPath, bool pipeStdout,
                                                   const std::vector<std::string>& launcher = {});

// Reads the runner's piped output until the plug-in has closed `rounds`
// rounds ("rvSize is " lines); false when it stops before that.
bool waitForRounds(standin::ChildProcess& runner, int rounds);

// The whole text of a file; empty when it is missing.
std::string fileText(const std::string& path);

}  // namespace faults
