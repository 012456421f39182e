/*
 * Chooses a zevo-host command by the first word and runs it through the shared parse with a
 * grammar built for that call. An empty result hands the line back to the caller, while a status
 * means it has been dealt with.
 */
#include "standin/command_line/runner_command.h"

#include <algorithm>
#include <exception>
#include <ostream>

#include "standin/command_line/command_line_run.h"

namespace standin {

namespace {

constexpr int kFailed = 1;

}  // namespace

std::optional<int> dispatchRunnerCommand(const std::vector<RunnerCommand>& commands,
                                         const std::vector<std::string>& arguments, std::ostream& out,
                                         std::ostream& err) {
    // rfind from position 0 can match only at the start, so this tests for a leading '-' without
    // searching the rest.
    if (arguments.empty() || arguments.front().rfind("-", 0) == 0) {
        return std::nullopt;
    }
    const std::string& name = arguments.front();
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [&name](const RunnerCommand& c) { return c.name == name; });
    if (command == commands.end()) {
        err << "zevo-host: '" << name << "' is not a command (see zevo-host --help)" << std::endl;
        return kUsageStatus;
    }
    CommandLineGrammar grammar("zevo-host " + command->name, {command->usage}, command->purpose);
    // Has to precede the parse, since it fills the grammar. `run` owns the state the options are
    // bound to, so it must live until the parse has stored them.
    const std::function<int()> run = command->declare(grammar);
    return runCommandLine(
        grammar, std::vector<std::string>(arguments.begin() + 1, arguments.end()),
        [&] {
            // Caught inside the callback, so only the command's own failures get status 1; bad
            // usage found by the parse keeps status 2.
            try {
                return run();
            } catch (const std::exception& error) {
                err << grammar.program() << ": " << error.what() << std::endl;
                return kFailed;
            }
        },
        out, err);
}

std::string commandsText(const std::vector<RunnerCommand>& commands) {
    if (commands.empty()) {
        return "";
    }
    // Pads names to the longest plus two spaces: beside a name of 8 letters, one of 5 gets 8 - 5 +
    // 2 = 5. The subtraction cannot wrap, as no name exceeds `width`.
    std::size_t width = 0;
    for (const RunnerCommand& command : commands) {
        width = std::max(width, command.name.size());
    }
    std::string text = "Commands (zevo-host COMMAND --help tells each one's options):\n";
    for (const RunnerCommand& command : commands) {
        text +=
            "  " + command.name + std::string(width - command.name.size() + 2, ' ') + command.purpose + "\n";
    }
    return text;
}

}  // namespace standin
