// The runner's command line: the options it takes in either form, and the
// usage errors it refuses with a message that names the option.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/command_line/command_line_run.h"
#include "standin/runner/config/command_line.h"

namespace {

using standin::CommandLineRequest;
using standin::RunnerOptions;

// Runs argument lists through the runner's parser in-process and checks the options it fills in,
// the request it returns or the text of the UsageError it throws. parse ties a new command line to
// the caller's RunnerOptions, so a test reads the results from the object it passed in. Most tests
// are tables whose rows each get their own options, which keeps one row's values out of the next.
// The arguments exclude the program name and are separate strings, so an empty value or one with a
// space arrives exactly as written.
CommandLineRequest parse(const std::vector<std::string>& arguments, RunnerOptions& options) {
    return standin::parseArguments(*standin::hostCommandLine(options, {}), arguments);
}

// The list mixes the two forms, "--name value" and "--name=value", to show that they can stand
// side by side in one command line; --http-host appears once in each. --restore takes no value, so
// the argument after it must be read as the next option.
TEST(CommandLineTest, TakesEveryOptionInBothForms) {
    RunnerOptions options;
    ASSERT_EQ(parse({"--config",
                     "site.json",
                     "--plugin=lib/p.so",
                     "--records",
                     "r.jsonl",
                     "--events=e.jsonl",
                     "--history",
                     "h.db",
                     "--rounds=2",
                     "--seconds",
                     "1.5",
                     "--restore",
                     "--forward",
                     "postgresql://zevo@db.site/site",
                     "--host-name=edge-1",
                     "--thread-stack-kib=512",
                     "--http",
                     "0.0.0.0:18080",
                     "--http-host",
                     "view.site.example",
                     "--http-host=10.8.0.1",
                     "--plugin-output",
                     "plugin.log"},
                    options),
              CommandLineRequest::Run);
    EXPECT_FALSE(options.demo);
    EXPECT_EQ(options.configPath, "site.json");
    EXPECT_EQ(options.pluginPath, "lib/p.so");
    EXPECT_EQ(options.recordsPath, "r.jsonl");
    EXPECT_EQ(options.eventsPath, "e.jsonl");
    EXPECT_EQ(options.historyPath, "h.db");
    EXPECT_EQ(options.rounds, 2u);
    // 1.5 has an exact binary form, so comparing the double for equality is sound.
    EXPECT_EQ(options.seconds, 1.5);
    EXPECT_TRUE(options.restore);
    EXPECT_EQ(options.forwardUri, "postgresql://zevo@db.site/site");
    EXPECT_EQ(options.hostName, "edge-1");
    EXPECT_EQ(options.threadStackKiB, 512u);
    // The bind address is optional; the test must stop here if it is unset, because the next line
    // dereferences it.
    ASSERT_TRUE(options.httpBind);
    EXPECT_EQ(toString(*options.httpBind), "0.0.0.0:18080");
    // A repeated --http-host adds to the list in the order given, unlike --config or --rounds,
    // which are refused when repeated.
    EXPECT_EQ(options.httpHosts, (std::vector<std::string>{"view.site.example", "10.8.0.1"}));
    EXPECT_EQ(options.pluginOutput,
              (standin::PluginOutput{standin::PluginOutput::Target::file, "plugin.log"}));

    // A second, untouched object, so what is checked from here on are the defaults and not values
    // left from the long command line above.
    RunnerOptions demo;
    ASSERT_EQ(parse({"--demo"}, demo), CommandLineRequest::Run);
    EXPECT_TRUE(demo.demo);
    // Without a limit the option stays unset rather than 0, and 0 is itself refused as a value for
    // --rounds and --seconds.
    EXPECT_FALSE(demo.rounds);
    EXPECT_FALSE(demo.seconds);
    EXPECT_TRUE(demo.pluginPath.empty()) << "empty means the plug-in beside the runner";
    EXPECT_EQ(demo.threadStackKiB, standin::kDefaultThreadStackKiB);
    EXPECT_FALSE(demo.pluginOutput) << "none given: the configuration's, else standard output";
}

TEST(CommandLineTest, PluginOutputIsAFileStandardOutputOrNowhere) {
    using standin::PluginOutput;
    // A default PluginOutput means standard output, which is what "-" selects. The bare word
    // "none" is taken as a keyword, so a file of that name has to be written with a path, as
    // "./none".
    const std::vector<std::pair<std::string, PluginOutput>> cases = {
        {"-", PluginOutput{}},
        {"none", PluginOutput{PluginOutput::Target::discarded, ""}},
        {"./none", PluginOutput{PluginOutput::Target::file, "./none"}},
        {"/var/log/zevo/plugin.log", PluginOutput{PluginOutput::Target::file, "/var/log/zevo/plugin.log"}},
    };
    for (const auto& [text, expected] : cases) {
        RunnerOptions options;
        ASSERT_EQ(parse({"--demo", "--plugin-output", text}, options), CommandLineRequest::Run) << text;
        EXPECT_EQ(options.pluginOutput, expected) << text;
    }
}

TEST(CommandLineTest, TakesTheLongestRunsItAllows) {
    RunnerOptions options;
    // The upper limits themselves are accepted; the refusals below start just past them.
    // 4294967295 is the largest 32-bit unsigned value, 315360000 seconds are 3650 days of 86400
    // seconds, and 1048576 KiB are 1 GiB.
    ASSERT_EQ(
        parse({"--demo", "--rounds", "4294967295", "--seconds", "315360000", "--thread-stack-kib", "1048576"},
              options),
        CommandLineRequest::Run);
    EXPECT_EQ(options.rounds, 4294967295u);
    EXPECT_EQ(options.seconds, standin::kMaxSeconds);
    EXPECT_EQ(options.threadStackKiB, standin::kMaxThreadStackKiB);
    // Parses into the same object again, so the 64 checked next has replaced the 1048576 of the
    // first parse.
    ASSERT_EQ(parse({"--demo", "--thread-stack-kib", "64"}, options), CommandLineRequest::Run);
    EXPECT_EQ(options.threadStackKiB, standin::kMinThreadStackKiB);
}

TEST(CommandLineTest, RefusesWhatItCannotRun) {
    // Each row pairs arguments with the complete message expected. The numbers sit at the edges:
    // 4294967296 would wrap to 0 in 32 bits, and 315360000.5 shows that the limit is compared
    // before any rounding. A signed 64-bit count of nanoseconds ends near 9223372036.85 seconds,
    // so 9223372037 is the first whole second beyond it. 1e308 still fits a double and is called
    // too large, while 1e999 does not fit and is called not a number.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "--config FILE is required (or --demo)"},
        {{"--demo", "--config", "site.json"},
         "--demo and --config exclude each other: the demo makes its own device"},
        {{"--config"}, "the required argument for option '--config' is missing"},
        {{"--config", "a.json", "--config", "b.json"},
         "option '--config' cannot be specified more than once"},
        {{"--config", "a.json", "--rounds", "0"}, "--rounds '0': smaller than 1"},
        {{"--config", "a.json", "--plugin-output", ""},
         "--plugin-output '': expected a file, - (standard output) or none"},
        {{"--config", "a.json", "--rounds=-3"}, "--rounds '-3': not a whole number"},
        {{"--config", "a.json", "--rounds", "2x"}, "--rounds '2x': not a whole number"},
        {{"--config", "a.json", "--rounds", "4294967296"}, "--rounds '4294967296': larger than 4294967295"},
        {{"--config", "a.json", "--rounds", "2", "--rounds", "3"},
         "option '--rounds' cannot be specified more than once"},
        {{"--config", "a.json", "--seconds", "0"}, "--seconds '0': not greater than 0"},
        {{"--config", "a.json", "--seconds", "inf"}, "--seconds 'inf': not a number"},
        {{"--config", "a.json", "--seconds", "nan"}, "--seconds 'nan': not a number"},
        {{"--config", "a.json", "--seconds", "1e999"}, "--seconds '1e999': not a number"},
        {{"--config", "a.json", "--seconds", "1.5s"}, "--seconds '1.5s': not a number"},
        {{"--config", "a.json", "--seconds", " 5"}, "--seconds ' 5': not a number"},
        {{"--config", "a.json", "--seconds", "0x10"}, "--seconds '0x10': not a number"},
        {{"--config", "a.json", "--seconds", ""}, "--seconds '': not a number"},
        {{"--config", "a.json", "--rounds", ""}, "--rounds '': not a whole number"},
        {{"--config", "a.json", "--rounds="},
         "the argument for option '--rounds' should follow immediately after the equal sign"},
        {{"--config", "a.json", "--rounds", "+2"}, "--rounds '+2': not a whole number"},
        // Beyond these the run's deadline would overflow the clock.
        {{"--config", "a.json", "--seconds", "315360000.5"},
         "--seconds '315360000.5': larger than 315360000"},
        {{"--config", "a.json", "--seconds", "9223372037"}, "--seconds '9223372037': larger than 315360000"},
        {{"--config", "a.json", "--seconds", "1e10"}, "--seconds '1e10': larger than 315360000"},
        {{"--config", "a.json", "--seconds", "1e308"}, "--seconds '1e308': larger than 315360000"},
        {{"--config", "a.json", "--restore=yes"}, "option '--restore' does not take any arguments"},
        {{"--config", "a.json", "--thread-stack-kib", "63"}, "--thread-stack-kib '63': smaller than 64"},
        {{"--config", "a.json", "--thread-stack-kib", "1048577"},
         "--thread-stack-kib '1048577': larger than 1048576"},
        {{"--config", "a.json", "--thread-stack-kib", "128k"},
         "--thread-stack-kib '128k': not a whole number"},
        // The URI's password is never shown, not even when the URI is bad; a
        // value libpq cannot read (past a parameter it refuses) may be one.
        {{"--config", "a.json", "--forward", "postgresql://zevo:s3cret@db/site?bogus=1"},
         "--forward 'postgresql://zevo:***@db/site?bogus=***': not a PostgreSQL connection URI: "
         "invalid URI query parameter: \"bogus\""},
        // libpq checks a value only as it connects; the host asks it here.
        {{"--config", "a.json", "--forward", "postgresql://zevo:s3cret@db/site?sslmode=bogus"},
         "--forward 'postgresql://zevo:***@db/site?sslmode=bogus': not a PostgreSQL connection URI: "
         "invalid sslmode value: \"bogus\""},
        // A configuration may forward by its key; the demo cannot.
        {{"--demo", "--host-name", "edge-1"},
         "--host-name names the rows --forward sends; it needs --forward"},
        // An empty name would pass for none, and so for the machine's.
        {{"--config", "a.json", "--forward", "postgresql://db/site", "--host-name", ""},
         "--host-name '': an empty name; leave it out for the machine's host name"},
        {{"--config", "a.json", "--forward", "postgresql://db/site", "--host-name=edge\n1"},
         "--host-name 'edge\\n1': a control character in the name; a host name is one line of text"},
        {{"--config", "a.json", "--forward", "postgresql://db/site", "--host-name", "edge\x1b[2J"},
         "--host-name 'edge\\x1b[2J': a control character in the name; a host name is one line of text"},
        {{"--config", "a.json", "--http-host", "view.site.example"},
         "--http-host names the live view --http serves; it needs --http (or --demo)"},
        {{"--demo", "--http-host", "view.site.example:18080"},
         "--http-host 'view.site.example:18080': a name without a port: the view's own port is the one a "
         "client must give"},
        // Never abbreviated: a typo must not pass for another option.
        {{"--config", "a.json", "--round", "2"}, "unrecognised option '--round'"},
        {{"--conf", "a.json"}, "unrecognised option '--conf'"},
        {{"--config", "a.json", "extra.json"}, "unexpected argument 'extra.json'"},
    };
    for (const auto& [arguments, problem] : cases) {
        // Adds the arguments to any failure in this row, since the expected message alone does not
        // always tell which command line produced it.
        SCOPED_TRACE(testing::PrintToString(arguments));
        RunnerOptions options;
        try {
            // A normal return means the bad command line was accepted. That is recorded as a
            // failure without leaving the loop, so the remaining rows still run. An exception of
            // another type is not caught here and fails the test.
            parse(arguments, options);
            ADD_FAILURE() << "accepted";
        } catch (const standin::UsageError& error) {
            // One side is a std::string, so the texts are compared and not the pointers. The whole
            // message must match, including the quoted value with its password hidden or its
            // control characters escaped.
            EXPECT_EQ(error.what(), problem);
        }
    }
}

TEST(CommandLineTest, HelpAndVersionNeedNothingElse) {
    // Help and version come back as a request, not as an error, and need neither --config nor
    // --demo. The last two rows would be refused without --help: one for combining --demo with
    // --config, the other for a round count of 0. So help has to be recognised before the values
    // and combinations are checked.
    const std::vector<std::pair<std::vector<std::string>, CommandLineRequest>> cases = {
        {{"--help"}, CommandLineRequest::Help},
        {{"-h"}, CommandLineRequest::Help},
        {{"--version"}, CommandLineRequest::Version},
        // Help is what a user asks for who got the rest wrong.
        {{"--demo", "--config", "a.json", "--help"}, CommandLineRequest::Help},
        {{"--rounds", "0", "--help"}, CommandLineRequest::Help},
    };
    for (const auto& [arguments, request] : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        RunnerOptions options;
        EXPECT_EQ(parse(arguments, options), request);
    }
}

}  // namespace
