// The runner's command line: the options it takes in either form, and the
// usage errors it refuses with a message that names the option.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/runner/command_line.h"

namespace {

using standin::parseCommandLine;
using standin::UsageError;

TEST(CommandLineTest, TakesEveryOptionInBothForms)
{
    const standin::RunnerOptions options =
        parseCommandLine({"--config", "site.json", "--plugin=lib/p.so", "--records", "r.jsonl", "--events=e.jsonl",
                          "--history", "h.db", "--rounds=2", "--seconds", "1.5", "--restore"});
    EXPECT_FALSE(options.demo);
    EXPECT_EQ(options.configPath, "site.json");
    EXPECT_EQ(options.pluginPath, "lib/p.so");
    EXPECT_EQ(options.recordsPath, "r.jsonl");
    EXPECT_EQ(options.eventsPath, "e.jsonl");
    EXPECT_EQ(options.historyPath, "h.db");
    EXPECT_EQ(options.rounds, 2u);
    EXPECT_EQ(options.seconds, 1.5);
    EXPECT_TRUE(options.restore);

    const standin::RunnerOptions demo = parseCommandLine({"--demo"});
    EXPECT_TRUE(demo.demo);
    EXPECT_FALSE(demo.rounds);
    EXPECT_FALSE(demo.seconds);
    EXPECT_TRUE(demo.pluginPath.empty()) << "empty means the plug-in beside the runner";
}

TEST(CommandLineTest, RefusesWhatItCannotRun)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "--config FILE is required"},
        {{"--demo", "--config", "site.json"}, "exclude each other"},
        {{"--config"}, "--config needs a value"},
        {{"--config", "a.json", "--rounds", "0"}, "--rounds: expected a positive whole number"},
        {{"--config", "a.json", "--rounds", "-3"}, "--rounds: expected a positive whole number"},
        {{"--config", "a.json", "--rounds", "2x"}, "--rounds"},
        {{"--config", "a.json", "--rounds", "4294967296"}, "--rounds"},
        {{"--config", "a.json", "--seconds", "0"}, "--seconds: expected a positive number"},
        {{"--config", "a.json", "--seconds", "inf"}, "--seconds"},
        {{"--config", "a.json", "--restore=yes"}, "--restore takes no value"},
        {{"--config", "a.json", "--round", "2"}, "unknown argument \"--round\""},
        {{"--config", "a.json", "extra.json"}, "unknown argument \"extra.json\""},
    };
    for (const auto& [arguments, problem] : cases) {
        try {
            parseCommandLine(arguments);
            ADD_FAILURE() << "accepted: " << testing::PrintToString(arguments);
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(problem), std::string::npos)
                << testing::PrintToString(arguments) << " said: " << error.what();
        }
    }
}

TEST(CommandLineTest, HelpNeedsNothingElse) { EXPECT_TRUE(parseCommandLine({"--help"}).help); }

}  // namespace
