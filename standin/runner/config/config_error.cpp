/*
 * Makes the message of a configuration fault and finds the line and column it points to. A caller
 * with a byte offset gets a TextPosition from positionOfOffset and passes it to ConfigError, which
 * shortens the problem and puts the file and position before it.
 */
#include "standin/runner/config/config_error.h"

#include <algorithm>
#include <utility>

namespace standin {
namespace {

// A problem may quote the input at fault, which can be of any size; a
// message stays readable.
constexpr std::size_t kProblemLimit = 300;

std::string cut(const std::string& problem) {
    return problem.size() <= kProblemLimit ? problem : problem.substr(0, kProblemLimit) + "…";
}

std::string locatedText(const std::string& file, TextPosition position, const std::string& problem) {
    std::string text = file + ":";
    // Without a known line the message is just "FILE: problem".
    if (position.line != 0) {
        text += std::to_string(position.line) + ":" + std::to_string(position.column) + ":";
    }
    return text + " " + problem;
}

}  // namespace

// The base class is initialised first, so locatedText reads `file` before it is moved into file_.
ConfigError::ConfigError(std::string file, TextPosition position, const std::string& problem)
    : std::runtime_error(locatedText(file, position, cut(problem))),
      file_(std::move(file)),
      position_(position),
      problem_(cut(problem)) {}

TextPosition positionOfOffset(const std::string& text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t lineStart = 0;
    TextPosition position;
    position.line = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++position.line;
            lineStart = i + 1;
        }
    }
    position.column = 1 + static_cast<unsigned>(offset - lineStart);
    return position;
}

}  // namespace standin
