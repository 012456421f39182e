// The built zevo-host and bacnet-sim as a user meets their command lines:
// --help names every option, --version the project's version, and every
// bad command line is one line "PROGRAM: what is wrong (see PROGRAM --help)"
// with status 2.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "standin/os/child_process.h"
#include "tests/support/scratch_directory.h"

namespace {

using namespace std::chrono_literals;
using testing_support::fileLines;

// Starts the built programs as child processes and compares exit status, standard output and
// standard error with what a user should see. CommandLinesTest::run sends both outputs to scratch
// files, waits for the exit and returns the result as a Finished. listedCommands takes the command
// names from zevo-host's own --help, so the help, version and unknown-option tests reach a newly
// listed command without being edited. The option table does not follow by itself:
// HelpNamesEveryOption fails for a listed command that has no row there.
struct Finished {
    // Stays -1 when no exit status was obtained, which matches neither the 0 nor the 2 that the
    // tests expect.
    int status = -1;
    std::vector<std::string> out;
    std::vector<std::string> err;
};

class CommandLinesTest : public testing::Test {
protected:
    Finished run(const std::string& program, const std::vector<std::string>& arguments) {
        // The program's path goes first, as argument zero; the caller's arguments follow it
        // unchanged, empty ones included.
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        standin::ChildOutputs outputs;
        // Both file names are the same for each run in a test, so runs must follow one another and
        // the lines must be read before the next one starts.
        outputs.stdoutPath = scratch.file("stdout.txt");
        outputs.stderrPath = scratch.file("stderr.txt");
        Finished finished;
        // Waits at most 30 seconds, so a program that hangs fails its case instead of blocking the
        // suite. The files are read after this wait because the child may write until it exits.
        finished.status = standin::ChildProcess(argv, outputs).waitForExit(30s).value_or(-1);
        finished.out = fileLines(outputs.stdoutPath);
        finished.err = fileLines(outputs.stderrPath);
        return finished;
    }

    // The names of zevo-host's commands, as its --help lists them.
    std::vector<std::string> listedCommands() {
        std::vector<std::string> names;
        bool inList = false;
        // Taking the member directly from the returned Finished keeps that temporary alive for the
        // whole loop. Passing the result through a function that returns a reference would not do
        // so before C++23.
        for (const std::string& line : run(ZEVO_HOST_PATH, {"--help"}).out) {
            if (line.rfind("Commands", 0) == 0) {
                inList = true;
            } else if (inList && line.rfind("  ", 0) == 0) {
                // For a line "  probe ADDRESS" the next blank is at 7, so 7 - 2 = 5 characters
                // from position 2 give "probe". With no further blank the count becomes huge and
                // substr takes the rest of the line. A line indented deeper than two blanks would
                // give an empty name, so a command's entry has to stay on one line.
                names.push_back(line.substr(2, line.find(' ', 2) - 2));
            } else {
                // A blank or unindented line ends the list; without this, indented option lines
                // further down would be taken for commands.
                inList = false;
            }
        }
        return names;
    }

    // Each test gets its own fixture and so its own directory, which keeps the output files of
    // different tests apart.
    testing_support::ScratchDirectory scratch;
};

// The lines as one text; with `oneSpace`, every run of white space one
// space, as a reader takes a wrapped meaning.
std::string joined(const std::vector<std::string>& lines, bool oneSpace = false) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return oneSpace ? std::regex_replace(text, std::regex("\\s+"), " ") : text;
}

// Every option of the interface, by program and command; a command that
// zevo-host --help lists must have its row here.
const std::map<std::string, std::vector<std::string>> kOptions = {
    {"zevo-host",
     {"--help", "--version", "--config FILE", "--demo", "--plugin PATH", "--restore", "--records FILE",
      "--events FILE", "--history FILE", "--rounds N", "--seconds S", "--verbose",
      "--forward postgresql://\\.\\.\\.", "--host-name NAME", "--thread-stack-kib N",
      "--plugin-output FILE\\|-\\|none", "--http \\[IPv4:\\]PORT"}},
    {"zevo-host probe", {"--help", "--version", "--bind IPv4:PORT", "--timeout-ms N", "--json"}},
    {"zevo-host discover",
     {"--help", "--version", "--bind IPv4:PORT", "--interface NAME", "--to IPv4\\[:PORT\\]", "--seconds S",
      "--low N", "--high N", "--json", "--config"}},
    {"zevo-host history",
     {"--help", "--version", "--history FILE", "--data-id N", "--since TIME", "--until TIME",
      "--format jsonl\\|csv", "--follow"}},
    {"bacnet-sim",
     {"--help", "--version", "--bind IPv4:PORT", "--values FILE", "--device-instance N", "--log FILE",
      "--drop-rate P", "--seed N", "--delay-ms N", "--drop-instance N", "--error-instance N",
      "--reject-instance N", "--abort-instance N", "--truncate-instance N", "--wrong-invoke-id-instance N",
      "--other-port-instance N"}},
};

TEST_F(CommandLinesTest, HelpNamesEveryOption) {
    // The first member is both the key into the option table and the name expected after "Usage:
    // ", so for a command it holds program and command, as in "zevo-host probe".
    std::vector<std::pair<std::string, std::vector<std::string>>> helps = {
        {"zevo-host", {ZEVO_HOST_PATH, "--help"}},
        {"bacnet-sim", {BACNET_SIM_PATH, "--help"}},
    };
    for (const std::string& command : listedCommands()) {
        helps.push_back({"zevo-host " + command, {ZEVO_HOST_PATH, command, "--help"}});
    }
    for (const auto& [program, argv] : helps) {
        SCOPED_TRACE(program);
        const Finished finished = run(argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()));
        EXPECT_EQ(finished.status, 0);
        EXPECT_TRUE(finished.err.empty()) << joined(finished.err);
        // The next check reads the first line, so an empty output has to end the test here.
        ASSERT_FALSE(finished.out.empty());
        EXPECT_EQ(finished.out[0].rfind("Usage: " + program + " ", 0), 0u) << finished.out[0];
        const std::string help = joined(finished.out);
        const auto options = kOptions.find(program);
        // Stops before the end iterator would be dereferenced. This ends the whole test, so
        // programs later in the list are not checked in that run.
        ASSERT_NE(options, kOptions.end()) << "no row of options for " << program;
        // The table's entries are pasted into a regular expression, which is why their dots,
        // brackets and bars are escaped there. The pattern also allows the form "-h [ --help ]".
        // After the name and value it wants two blanks or the line's end, so a plain "--config" is
        // not satisfied by "--config FILE", where one blank follows.
        for (const std::string& option : options->second) {
            // An option's line starts with its name and value, then its meaning.
            EXPECT_TRUE(std::regex_search(help, std::regex("\n  (-h \\[ )?" + option + "( \\])?(  | *\n)")))
                << option << " missing in:\n"
                << help;
        }
        // The options' lines fit a terminal, broken between words only: a
        // longer line is one word (a path) that must stay whole to be
        // copied. (Usage lines and headings are laid out as written.)
        for (const std::string& line : finished.out) {
            if (line.rfind("  ", 0) != 0) {
                continue;
            }
            // Without its indentation, a line that still contains a blank has more than one word
            // and could have been wrapped, so it must keep to 80 characters.
            const std::string words = line.substr(line.find_first_not_of(' '));
            EXPECT_TRUE(line.size() <= 80 || words.find(' ') == std::string::npos) << line;
        }
    }
}

TEST_F(CommandLinesTest, HelpSaysTheDefaults) {
    // White space is collapsed because the help text wraps, and a default may be split from its
    // value at a line's end.
    const std::string sim = joined(run(BACNET_SIM_PATH, {"--help"}).out, true);
    EXPECT_NE(sim.find("default 127.0.0.1:47808"), std::string::npos) << sim;
    EXPECT_NE(sim.find("default 389001"), std::string::npos) << sim;
    // Collapsing puts a blank wherever a line was broken. A path split in the middle would
    // therefore contain a blank and no longer match the search for it below.
    const std::string host = joined(run(ZEVO_HOST_PATH, {"--help"}).out, true);
    EXPECT_NE(host.find("default zevo-history.db"), std::string::npos) << host;
    EXPECT_NE(host.find("default vatu_korm1.so beside this program"), std::string::npos) << host;
    // Whole, not broken across two lines.
    EXPECT_NE(host.find(" ../lib/<multiarch>/zevo/plugins/ "), std::string::npos) << host;
}

TEST_F(CommandLinesTest, VersionIsTheProjects) {
    // The version macro has to be a string literal: the compiler joins it to the text before it,
    // here and in the rows added for the commands.
    std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"zevo-host " ZEVO_PROJECT_VERSION, {ZEVO_HOST_PATH, "--version"}},
        {"bacnet-sim " ZEVO_PROJECT_VERSION, {BACNET_SIM_PATH, "--version"}},
    };
    for (const std::string& command : listedCommands()) {
        cases.push_back(
            {"zevo-host " + command + " " ZEVO_PROJECT_VERSION, {ZEVO_HOST_PATH, command, "--version"}});
    }
    for (const auto& [version, argv] : cases) {
        const Finished finished = run(argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()));
        EXPECT_EQ(finished.status, 0);
        // Comparing with a one-element list also refuses any additional line, not just a wrong
        // version.
        EXPECT_EQ(finished.out, std::vector<std::string>{version});
        EXPECT_TRUE(finished.err.empty());
    }
}

TEST_F(CommandLinesTest, BadUsageIsOneLineAndStatusTwo) {
    // The line is the complete standard error expected, with the program's name in front and the
    // pointer to its help behind.
    struct Case {
        std::string program;
        std::vector<std::string> arguments;
        std::string line;
    };
    // An unknown word is reported by its place: "site.json" as the first argument is taken for a
    // command, but after --demo it is an unexpected argument. The refused times each break a
    // different part of the format: no time of day, an offset without its colon, 29 February in
    // 2026, which is not a leap year, a fraction of a second, an offset of +15:00, and a word.
    // Long messages are split into adjacent literals in the source but must arrive as one line.
    const Case cases[] = {
        {ZEVO_HOST_PATH, {}, "zevo-host: --config FILE is required (or --demo) (see zevo-host --help)"},
        {ZEVO_HOST_PATH,
         {"--demo", "--rounds", "0"},
         "zevo-host: --rounds '0': smaller than 1 (see zevo-host --help)"},
        {ZEVO_HOST_PATH,
         {"--demo", "--seconds", "1e10"},
         "zevo-host: --seconds '1e10': larger than 315360000 (see zevo-host --help)"},
        {ZEVO_HOST_PATH,
         {"--demo", "--seconds=9223372037"},
         "zevo-host: --seconds '9223372037': larger than 315360000 (see zevo-host --help)"},
        {ZEVO_HOST_PATH,
         {"--demo", "--seconds", "1e308"},
         "zevo-host: --seconds '1e308': larger than 315360000 (see zevo-host --help)"},
        {ZEVO_HOST_PATH,
         {"--demo", "--verbos"},
         "zevo-host: unrecognised option '--verbos' (see zevo-host --help)"},
        {ZEVO_HOST_PATH,
         {"--demo", "--restore=1"},
         "zevo-host: option '--restore' does not take any arguments (see zevo-host --help)"},
        {ZEVO_HOST_PATH,
         {"--config"},
         "zevo-host: the required argument for option '--config' is missing (see zevo-host --help)"},
        {ZEVO_HOST_PATH,
         {"--demo", "site.json"},
         "zevo-host: unexpected argument 'site.json' (see zevo-host --help)"},
        {ZEVO_HOST_PATH, {"site.json"}, "zevo-host: 'site.json' is not a command (see zevo-host --help)"},
        {ZEVO_HOST_PATH, {"probe"}, "zevo-host probe: ADDRESS is missing (see zevo-host probe --help)"},
        {ZEVO_HOST_PATH,
         {"probe", "127.0.0.1:x"},
         "zevo-host probe: ADDRESS '127.0.0.1:x': expected IPv4[:PORT] of one station (see zevo-host probe "
         "--help)"},
        {ZEVO_HOST_PATH,
         {"probe", "255.255.255.255"},
         "zevo-host probe: ADDRESS '255.255.255.255': expected IPv4[:PORT] of one station "
         "(see zevo-host probe --help)"},
        {ZEVO_HOST_PATH,
         {"probe", "127.0.0.1", "--timeout-ms", "0"},
         "zevo-host probe: --timeout-ms '0': smaller than 1 (see zevo-host probe --help)"},
        {ZEVO_HOST_PATH,
         {"probe", "127.0.0.1", "--bind", "127.0.0.1"},
         "zevo-host probe: --bind '127.0.0.1': not IPv4:PORT (see zevo-host probe --help)"},
        {ZEVO_HOST_PATH,
         {"history", "--since", "2026-12-25"},
         "zevo-host history: --since '2026-12-25': not a time YYYY-MM-DDTHH:MM[:SS][Z|+HH:MM|-HH:MM] "
         "(see zevo-host history --help)"},
        {ZEVO_HOST_PATH,
         {"history", "--since", "2026-12-25T13:09:25+0100"},
         "zevo-host history: --since '2026-12-25T13:09:25+0100': not a time "
         "YYYY-MM-DDTHH:MM[:SS][Z|+HH:MM|-HH:MM] (see zevo-host history --help)"},
        {ZEVO_HOST_PATH,
         {"history", "--until", "2026-02-29 10:00"},
         "zevo-host history: --until '2026-02-29 10:00': not a time YYYY-MM-DDTHH:MM[:SS][Z|+HH:MM|-HH:MM] "
         "(see zevo-host history --help)"},
        {ZEVO_HOST_PATH,
         {"history", "--since", "2026-12-25T13:09:25.5Z"},
         "zevo-host history: --since '2026-12-25T13:09:25.5Z': not a time "
         "YYYY-MM-DDTHH:MM[:SS][Z|+HH:MM|-HH:MM] (see zevo-host history --help)"},
        {ZEVO_HOST_PATH,
         {"history", "--since", "2026-12-25T13:09+15:00"},
         "zevo-host history: --since '2026-12-25T13:09+15:00': not a time "
         "YYYY-MM-DDTHH:MM[:SS][Z|+HH:MM|-HH:MM] (see zevo-host history --help)"},
        {ZEVO_HOST_PATH,
         {"history", "--since", "now"},
         "zevo-host history: --since 'now': not a time YYYY-MM-DDTHH:MM[:SS][Z|+HH:MM|-HH:MM] "
         "(see zevo-host history --help)"},
        {BACNET_SIM_PATH,
         {"--bind", "127.0.0.1"},
         "bacnet-sim: --bind '127.0.0.1': not IPv4:PORT (see bacnet-sim --help)"},
        {BACNET_SIM_PATH,
         {"--delay-ms", "-5"},
         "bacnet-sim: --delay-ms '-5': not a whole number (see bacnet-sim --help)"},
        {BACNET_SIM_PATH,
         {"--port", "1"},
         "bacnet-sim: unrecognised option '--port' (see bacnet-sim --help)"},
        {BACNET_SIM_PATH, {"47808"}, "bacnet-sim: unexpected argument '47808' (see bacnet-sim --help)"},
        {BACNET_SIM_PATH,
         {"--drop-instance", "7", "--error-instance", "7"},
         "bacnet-sim: --error-instance '7': instance 7 already has --drop-instance; one fault per instance "
         "(see bacnet-sim --help)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + testing::PrintToString(c.arguments));
        const Finished finished = run(c.program, c.arguments);
        EXPECT_EQ(finished.status, 2);
        // The one-element list requires exactly one line, so a message that wrapped or was
        // followed by a usage text would fail.
        EXPECT_EQ(finished.err, std::vector<std::string>{c.line});
        // The complaint belongs on standard error alone, so a reader of the program's output does
        // not take it for data.
        EXPECT_TRUE(finished.out.empty()) << joined(finished.out);
    }
}

// Whatever its own options, each command refuses in its own name.
TEST_F(CommandLinesTest, EachCommandReportsBadUsageInItsOwnName) {
    // These names come from the help text, so a command added there is tested here without a new
    // row.
    for (const std::string& command : listedCommands()) {
        SCOPED_TRACE(command);
        // An option that no command knows lets one check serve them all. The command comes first,
        // so its own parser has to refuse the option, and the message must name the command both
        // at the front and in the help it points to.
        const Finished finished = run(ZEVO_HOST_PATH, {command, "--no-such-option"});
        EXPECT_EQ(finished.status, 2);
        EXPECT_EQ(finished.err,
                  std::vector<std::string>{"zevo-host " + command +
                                           ": unrecognised option '--no-such-option' (see zevo-host " +
                                           command + " --help)"});
    }
}

}  // namespace
