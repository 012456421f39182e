// Files that ship beside the runner (the plug-in, the simulator) are found
// from the runner's own location, wherever it is started from.
#pragma once

#include <string>

namespace standin {

// The directory of the running executable.
std::string runnerDirectory();

// `fileName` in that directory.
std::string pathBesideRunner(const std::string& fileName);

}  // namespace standin
