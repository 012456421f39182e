/*
 * Fills options that the command line left out from the configuration's keys, then checks the
 * combination that can be judged only once both are known.
 */
#include "standin/runner/config/config_options.h"

#include "standin/runner/config/config_error.h"

namespace standin {

RunnerOptions withConfigKeys(RunnerOptions commandLine, const HostConfig& config,
                             const std::string& configFile) {
    // The command line's values are the starting point and a key fills only a gap, so an option
    // given by hand is not overwritten.
    RunnerOptions options = std::move(commandLine);
    if (!options.httpBind) {
        options.httpBind = config.http;
    }
    if (options.forwardUri.empty() && config.forward) {
        options.forwardUri = *config.forward;
    }
    if (options.hostName.empty() && config.hostName) {
        options.hostName = *config.hostName;
    }
    if (!options.pluginOutput) {
        options.pluginOutput = config.pluginOutput;
    }
    // Must come after both merges: the name may come from one source and the server from the
    // other.
    if (!options.hostName.empty() && options.forwardUri.empty()) {
        throw ConfigError(
            configFile, TextPosition{},
            "--host-name names the rows --forward sends; it needs --forward or the key \"forward\"");
    }
    return options;
}

}  // namespace standin
