// The runner's command line:
//
//   zevo-host --config FILE [--plugin PATH] [--records FILE] [--events FILE]
//             [--history FILE] [--rounds N] [--seconds S] [--restore]
//   zevo-host --demo [--rounds N] [--seconds S]
//
// Every option also takes the form --option=VALUE.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace standin {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RunnerOptions {
    bool help = false;
    bool demo = false;
    std::string configPath;
    // Empty: the default (the plug-in beside the runner; the history file
    // in the working directory, or a temporary one for the demo).
    std::string pluginPath;
    std::string historyPath;
    std::string recordsPath;
    std::string eventsPath;
    std::optional<unsigned> rounds;
    std::optional<double> seconds;
    bool restore = false;
};

// The arguments after the program's name. Throws UsageError saying what is
// wrong.
RunnerOptions parseCommandLine(const std::vector<std::string>& arguments);

// The synopsis printed by --help.
const char* usageText();

}  // namespace standin
