// The runner's command line when it runs devices:
//
//   zevo-host --config FILE [OPTION]...
//   zevo-host --demo [OPTION]...
//
// Its commands (zevo-host probe ...) have command lines of their own
// (standin/runner/runner_commands.h).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "standin/bacnet/client/ipv4_endpoint.h"
#include "standin/command_line/command_line_grammar.h"
#include "standin/command_line/runner_command.h"
#include "standin/command_line/usage_error.h"
#include "standin/os/thread_stack.h"
#include "standin/runner/config/plugin_output.h"

namespace standin {

struct RunnerOptions {
    bool demo = false;
    std::string configPath;
    // Empty: the default (the plug-in beside the runner; the history file
    // in the working directory, or a temporary one for the demo).
    std::string pluginPath;
    std::string historyPath;
    std::string recordsPath;
    std::string eventsPath;
    // The live view's address (--http, else the configuration's "http");
    // none: no live view, but for the demo, which then serves it on a free
    // loopback port.
    std::optional<Ipv4Endpoint> httpBind;
    // Further names the live view answers to (--http-host, repeatable).
    std::vector<std::string> httpHosts;
    // A PostgreSQL connection URI to forward the history to (--forward,
    // else the configuration's "forward"); empty: none.
    std::string forwardUri;
    // The host column of the forwarded rows; empty: the machine's name.
    std::string hostName;
    // Where the plug-in's own lines go (--plugin-output); none given:
    // standard output.
    std::optional<PluginOutput> pluginOutput;
    std::optional<unsigned> rounds;
    std::optional<double> seconds;
    bool restore = false;
    // A line on standard error for every abandoned pass, not only when a
    // device goes offline.
    bool verbose = false;
    // The stack of every thread the run starts, the devices' among them.
    std::size_t threadStackKiB = kDefaultThreadStackKiB;
};

// The longest --seconds: ten years. Far beyond any timed run (without
// --seconds a run lasts until it is stopped), and far within the clock's
// range, which a deadline of 1e10 s would overflow.
constexpr double kMaxSeconds = 10 * 365 * 24 * 3600.0;

// The grammar of a run of devices, its options bound to `options`; its
// --help ends with the list of `commands` (zevo-host's are
// runner_commands.h's).
std::unique_ptr<CommandLineGrammar> hostCommandLine(RunnerOptions& options,
                                                    const std::vector<RunnerCommand>& commands);

}  // namespace standin
