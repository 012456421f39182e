#include "standin/command_line/command_line_grammar.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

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
    return groups_.emplace_back(heading, po::options_description(heading)).second.add_options();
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
    for (const auto& [heading, group] : groups_) {
        all.add(group);
    }
    return all;
}

void CommandLineGrammar::runChecks() const {
    for (const auto& check : checks_) {
        check();
    }
}

namespace {

// The help's width, as a terminal's.
constexpr std::size_t kLineLength = 80;
// Where a meaning starts at the latest; a longer option stands on a line
// of its own, its meaning below it.
constexpr std::size_t kLongestOptionColumn = 40;

std::string optionText(const po::option_description& option) {
    const std::string parameter = option.format_parameter();
    return "  " + option.format_name() + (parameter.empty() ? "" : " " + parameter);
}

// `text` in lines of at most `width` characters, broken at spaces only: a
// word longer than a line (a path, a URI) stands whole on a line of its
// own, so that it can be copied from the help.
std::vector<std::string> wrapped(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::istringstream words(text);
    std::string word;
    std::string line;
    while (words >> word) {
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

void printGroup(std::ostream& out, const std::string& heading, const po::options_description& group,
                std::size_t column) {
    out << heading << ":\n";
    for (const auto& option : group.options()) {
        const std::string name = optionText(*option);
        const std::vector<std::string> meaning = wrapped(option->description(), kLineLength - column);
        std::size_t k = 0;
        if (name.size() + 2 > column) {
            out << name << "\n";
        } else {
            out << name << std::string(column - name.size(), ' ') << (meaning.empty() ? "" : meaning[k++])
                << "\n";
        }
        for (; k < meaning.size(); ++k) {
            out << std::string(column, ' ') << meaning[k] << "\n";
        }
    }
}

}  // namespace

// Laid out as help2man reads it: "Usage:" and "or:" lines, a description,
// then the options' lines, each option at least two spaces from its
// meaning, where help2man tells them apart.
std::string CommandLineGrammar::helpText() const {
    std::ostringstream text;
    for (std::size_t k = 0; k < usages_.size(); ++k) {
        text << (k == 0 ? "Usage: " : "  or:  ") << program_ << " " << usages_[k] << "\n";
    }
    // One column for the meanings of all groups.
    std::size_t column = 0;
    const auto widen = [&column](const po::options_description& group) {
        for (const auto& option : group.options()) {
            const std::size_t width = optionText(*option).size() + 2;
            if (width <= kLongestOptionColumn) {
                column = std::max(column, width);
            }
        }
    };
    widen(options_);
    for (const auto& [heading, group] : groups_) {
        widen(group);
    }
    text << purpose_ << "\n\n";
    printGroup(text, "Options", options_, column);
    for (const auto& [heading, group] : groups_) {
        text << "\n";
        printGroup(text, heading, group, column);
    }
    if (!epilogue_.empty()) {
        text << "\n" << epilogue_;
    }
    return text.str();
}

}  // namespace standin
