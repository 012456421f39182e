#include "standin/command_line/command_line_grammar.h"

#include <algorithm>
#include <sstream>

namespace standin {

namespace po = boost::program_options;

CommandLineGrammar::CommandLineGrammar(std::string program, std::vector<std::string> usages,
                                       std::string purpose)
    : program_(std::move(program)),
      usages_(std::move(usages)),
      purpose_(std::move(purpose)),
      options_("Options") {
    options_.add_options()("help,h", "print this help and exit")(
        "version", "print the program's name and version and exit");
}

po::options_description_easy_init CommandLineGrammar::addOptions() {
    return options_.add_options();
}

po::options_description_easy_init CommandLineGrammar::addOptions(const std::string& heading) {
    return groups_.emplace_back(heading).add_options();
}

void CommandLineGrammar::addOperand(std::string name, std::function<void(const std::string&)> take) {
    operands_.emplace_back(std::move(name), std::move(take));
}

void CommandLineGrammar::addCheck(std::function<void()> check) {
    checks_.push_back(std::move(check));
}

void CommandLineGrammar::setEpilogue(std::string text) {
    epilogue_ = std::move(text);
}

po::options_description CommandLineGrammar::allOptions() const {
    po::options_description all;
    all.add(options_);
    for (const po::options_description& group : groups_) {
        all.add(group);
    }
    return all;
}

void CommandLineGrammar::runChecks() const {
    for (const auto& check : checks_) {
        check();
    }
}

// Laid out as help2man reads it: "Usage:" and "or:" lines, a description,
// then the options' lines.
std::string CommandLineGrammar::helpText() const {
    std::ostringstream text;
    for (std::size_t k = 0; k < usages_.size(); ++k) {
        text << (k == 0 ? "Usage: " : "  or:  ") << program_ << " " << usages_[k] << "\n";
    }
    // One column for the meanings of all groups, at least two spaces after
    // the longest option, where help2man tells an option from its meaning.
    unsigned column = options_.get_option_column_width();
    for (const po::options_description& group : groups_) {
        column = std::max(column, group.get_option_column_width());
    }
    text << purpose_ << "\n\n";
    options_.print(text, column + 1);
    for (const po::options_description& group : groups_) {
        text << "\n";
        group.print(text, column + 1);
    }
    if (!epilogue_.empty()) {
        text << "\n" << epilogue_;
    }
    return text.str();
}

}  // namespace standin
