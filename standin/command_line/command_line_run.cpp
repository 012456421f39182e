/*
 * Turns the words of a command line into help, version or run, and that outcome into an exit
 * status. Boost first stores the words by option; unless help or version was asked for, the values
 * are then handed to their bound fields, the operands are taken, and the grammar's checks come
 * last, when the fields are filled. Boost's errors are rethrown as UsageError, the one type
 * runCommandLine catches.
 */
#include "standin/command_line/command_line_run.h"

#include <ostream>

#include <boost/program_options/errors.hpp>
#include <boost/program_options/parsers.hpp>
#include <boost/program_options/variables_map.hpp>

namespace standin {

namespace po = boost::program_options;

namespace {

// Every word that is not an option lands here, so that the grammar's operands
// take them in order and a word too many is named.
const char* const kOperands = "operand words";

// Guessing would take "--round" for "--rounds": a typo must not pass.
constexpr int kStyle = po::command_line_style::unix_style & ~po::command_line_style::allow_guessing;

void takeOperands(const CommandLineGrammar& grammar, const std::vector<std::string>& words) {
    const auto& operands = grammar.operands();
    // Both counts are settled before any operand is taken, so a wrong number of words stores none.
    // With one operand declared and the words "a b", words[1] names 'b' as the one too many.
    if (words.size() > operands.size()) {
        throw UsageError("unexpected argument '" + words[operands.size()] + "'");
    }
    if (words.size() < operands.size()) {
        throw UsageError(operands[words.size()].first + " is missing");
    }
    for (std::size_t k = 0; k < words.size(); ++k) {
        operands[k].second(words[k]);
    }
}

// As po::notify, which leaves the name out of a converter's refusal.
void notifyNamingTheOption(const po::options_description& options, const po::variables_map& values) {
    // The map is ordered by name, so of several bad values the one reported is the first by name,
    // not the first typed.
    for (const auto& [name, value] : values) {
        try {
            options.find(name, false).semantic()->notify(value.value());
        } catch (po::error_with_option_name& error) {
            error.add_context(name, name, po::command_line_style::allow_long);
            throw;
        }
    }
}

}  // namespace

CommandLineRequest parseArguments(const CommandLineGrammar& grammar,
                                  const std::vector<std::string>& arguments) {
    po::options_description options = grammar.allOptions();
    std::vector<std::string> words;
    options.add_options()(kOperands, po::value(&words));
    po::positional_options_description positional;
    // -1 lets any number of words through here, which leaves it to takeOperands to refuse a
    // surplus.
    positional.add(kOperands, -1);

    po::variables_map values;
    try {
        po::store(
            po::command_line_parser(arguments).options(options).positional(positional).style(kStyle).run(),
            values);
        // Asking for help is never bad usage, whatever else the line holds.
        if (values.count("help")) {
            return CommandLineRequest::Help;
        }
        if (values.count("version")) {
            return CommandLineRequest::Version;
        }
        // This also fills `words`, which is bound like an option's field, so it has to come before
        // takeOperands. Without operands on the line, `words` stays empty.
        notifyNamingTheOption(options, values);
    } catch (const po::error& error) {
        throw UsageError(error.what());
    }
    takeOperands(grammar, words);
    grammar.runChecks();
    return CommandLineRequest::Run;
}

std::string versionText(const std::string& program) {
    return program + " " + ZEVO_PROJECT_VERSION;
}

int runCommandLine(const CommandLineGrammar& grammar, const std::vector<std::string>& arguments,
                   const std::function<int()>& run, std::ostream& out, std::ostream& err) {
    CommandLineRequest request;
    try {
        request = parseArguments(grammar, arguments);
    } catch (const UsageError& error) {
        err << grammar.program() << ": " << error.what() << " (see " << grammar.program() << " --help)"
            << std::endl;
        return kUsageStatus;
    }
    switch (request) {
        case CommandLineRequest::Help:
            out << grammar.helpText() << std::flush;
            return 0;
        case CommandLineRequest::Version:
            out << versionText(grammar.program()) << std::endl;
            return 0;
        case CommandLineRequest::Run:
            break;
    }
    // Called outside the try above: an exception from `run` reaches the caller and is not reported
    // as bad usage.
    return run();
}

}  // namespace standin
