// zevo-host's dispatch to its commands, with a command of the test's own:
// each command parses its own options, answers its own --help and reports
// its own bad usage.
#include <gtest/gtest.h>

#include <boost/program_options/value_semantic.hpp>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "standin/command_line/option_values.h"
#include "standin/command_line/runner_command.h"

namespace {

using standin::dispatchRunnerCommand;

// What the "echo" command was run with.
struct EchoRun {
    std::string word;
    unsigned count = 1;
};

// The command keeps a reference to `runs`, which must therefore outlive it. The outer function
// only declares the operand and the option on the grammar; the function it returns does the work,
// once the line has been read into the shared EchoRun.
standin::RunnerCommand echoCommand(std::vector<EchoRun>& runs) {
    return {"echo", "WORD [OPTION]...", "says a word, as often as asked",
            [&runs](standin::CommandLineGrammar& grammar) -> std::function<int()> {
                // Shared because the operand's callback and the returned function both outlast
                // this call. The option writes through a bare pointer to `count`, which stays
                // valid only while one of those two copies is alive.
                auto run = std::make_shared<EchoRun>();
                grammar.addOperand("WORD", [run](const std::string& word) { run->word = word; });
                grammar.addOptions()(
                    "count",
                    standin::converted(&run->count,
                                       [](const std::string& text) {
                                           // Takes 1 to 9 and leaves the refusal to the converter:
                                           // for "10" the usage test below expects "larger than
                                           // 9".
                                           return static_cast<unsigned>(standin::wholeNumber(text, 1, 9));
                                       })
                        ->value_name("N"),
                    "how often; default 1");
                return [run, &runs] {
                    // One word is set aside to make a run fail; it throws before the push, so a
                    // failed run leaves no entry in `runs`.
                    if (run->word == "fail") {
                        throw std::runtime_error("cannot say fail");
                    }
                    runs.push_back(*run);
                    return 0;
                };
            }};
}

struct Outcome {
    std::optional<int> status;
    std::string out;
    std::string err;
};

class RunnerCommandsTest : public testing::Test {
protected:
    Outcome dispatch(const std::vector<std::string>& arguments) {
        std::ostringstream out;
        std::ostringstream err;
        const std::optional<int> status = dispatchRunnerCommand(commands, arguments, out, err);
        return {status, out.str(), err.str()};
    }

    // Declared before `commands`, whose initialiser takes a reference to it: members are built in
    // this order and destroyed in reverse, so the reference holds for the commands' whole life.
    std::vector<EchoRun> runs;
    const std::vector<standin::RunnerCommand> commands = {echoCommand(runs)};
};

TEST_F(RunnerCommandsTest, RunsTheCommandWithItsOwnOptions) {
    const Outcome outcome = dispatch({"echo", "--count=3", "hello"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].word, "hello");
    EXPECT_EQ(runs[0].count, 3u);
}

TEST_F(RunnerCommandsTest, LeavesALineOfOptionsToTheRunOfDevices) {
    // In {"--config", "echo"} the command's name is an option's value: it counts only as the first
    // argument.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{}, {"--config", "echo"}, {"--help"}, {"-h"}}) {
        EXPECT_FALSE(dispatch(arguments).status) << testing::PrintToString(arguments);
    }
    EXPECT_TRUE(runs.empty());
}

TEST_F(RunnerCommandsTest, AnswersItsOwnHelpAndVersion) {
    const Outcome help = dispatch({"echo", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: zevo-host echo WORD [OPTION]...\nsays a word, as often as asked\n", 0),
              0u)
        << help.out;
    EXPECT_NE(help.out.find("--count N"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");

    const Outcome version = dispatch({"echo", "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "zevo-host echo " ZEVO_PROJECT_VERSION "\n");
    EXPECT_TRUE(runs.empty());
}

TEST_F(RunnerCommandsTest, ReportsBadUsageAsTheCommands) {
    // Mistakes after a known command name are reported as "zevo-host echo:" and point to that
    // command's help; a misspelt name belongs to no command, so the last case expects the plain
    // "zevo-host:".
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"echo"}, "zevo-host echo: WORD is missing (see zevo-host echo --help)\n"},
        {{"echo", "a", "b"}, "zevo-host echo: unexpected argument 'b' (see zevo-host echo --help)\n"},
        {{"echo", "a", "--count", "10"},
         "zevo-host echo: --count '10': larger than 9 (see zevo-host echo --help)\n"},
        {{"echo", "a", "--rounds", "1"},
         "zevo-host echo: unrecognised option '--rounds' (see zevo-host echo --help)\n"},
        {{"ehco", "a"}, "zevo-host: 'ehco' is not a command (see zevo-host --help)\n"},
    };
    for (const auto& [arguments, message] : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const Outcome outcome = dispatch(arguments);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err, message);
        EXPECT_EQ(outcome.out, "");
    }
    EXPECT_TRUE(runs.empty());
}

TEST_F(RunnerCommandsTest, AFailedRunIsStatusOneWithItsReason) {
    const Outcome outcome = dispatch({"echo", "fail"});
    // Status 1 marks a run that threw, apart from the 2 of bad usage; the exception's text is the
    // reason given.
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "zevo-host echo: cannot say fail\n");
}

TEST(RunnerCommandsText, ListsEachCommandWithItsPurpose) {
    std::vector<EchoRun> runs;
    standin::RunnerCommand other = echoCommand(runs);
    other.name = "longer";
    other.purpose = "does more";
    // Names are padded to the longest: "longer" has 6 letters, so "echo" gets 2 spaces of padding
    // before the 2 that separate the columns.
    EXPECT_EQ(standin::commandsText({echoCommand(runs), other}),
              "Commands (zevo-host COMMAND --help tells each one's options):\n"
              "  echo    says a word, as often as asked\n"
              "  longer  does more\n");
    EXPECT_EQ(standin::commandsText({}), "");
}

}  // namespace
