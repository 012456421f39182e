// What a program, or one of zevo-host's commands, takes on its command
// line, declared once for both the parse and the --help text, so that the
// help, and the man page made from it by help2man, cannot drift from what
// is parsed.
//
//   CommandLineGrammar grammar("bacnet-sim", {"[OPTION]..."}, "Play BACnet/IP equipment.");
//   grammar.addOptions()
//       ("log", value(&options.log)->value_name("FILE"), "one JSON line per request; default none");
//
// One call per option, with its meaning and its default; --help and
// --version come with every grammar. Values are bound to fields with
// Boost.Program_options' value(&field) or, checked, with converted()
// (option_values.h).
#pragma once

#include <functional>
#include <list>
#include <string>
#include <vector>

#include <boost/program_options/options_description.hpp>

namespace standin {

class CommandLineGrammar {
public:
    // `program` as the user types it ("zevo-host", "zevo-host probe");
    // `usages` the synopsis lines after it; `purpose` one sentence.
    CommandLineGrammar(std::string program, std::vector<std::string> usages, std::string purpose);

    CommandLineGrammar(const CommandLineGrammar&) = delete;
    CommandLineGrammar& operator=(const CommandLineGrammar&) = delete;

    // Options listed under "Options:".
    boost::program_options::options_description_easy_init addOptions();
    // Options listed under a heading of their own, after those.
    boost::program_options::options_description_easy_init addOptions(const std::string& heading);

    // A word that is not an option (e.g. ADDRESS), taken in the order
    // declared; each is required.
    void addOperand(std::string name, std::function<void(const std::string&)> take);

    // Runs once every option is stored: rules that involve several options.
    // Throws UsageError.
    void addCheck(std::function<void()> check);

    // Text after the options in --help (zevo-host's list of commands).
    void setEpilogue(std::string text);

    const std::string& program() const { return program_; }
    std::string helpText() const;

    // Every option, for the parse.
    boost::program_options::options_description allOptions() const;
    const std::vector<std::pair<std::string, std::function<void(const std::string&)>>>& operands() const {
        return operands_;
    }
    void runChecks() const;

private:
    std::string program_;
    std::vector<std::string> usages_;
    std::string purpose_;
    boost::program_options::options_description options_;
    // Each with its heading (options_description keeps its caption to
    // itself). Owned here, so that the easy_init handed out stays valid.
    std::list<std::pair<std::string, boost::program_options::options_description>> groups_;
    std::vector<std::pair<std::string, std::function<void(const std::string&)>>> operands_;
    std::vector<std::function<void()>> checks_;
    std::string epilogue_;
};

}  // namespace standin
