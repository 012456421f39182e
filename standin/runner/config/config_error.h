// What is wrong with a configuration file, and where: the runner prints it
// as "FILE:LINE:COLUMN: what is wrong" so that editors can jump to it.
#pragma once

#include <stdexcept>
#include <string>

namespace standin {

struct TextPosition {
    // Both count from 1; 0 when the position is not known (an unreadable
    // file).
    unsigned line = 0;
    unsigned column = 0;
};

class ConfigError : public std::runtime_error {
public:
    ConfigError(std::string file, TextPosition position, const std::string& problem);

    const std::string& file() const { return file_; }
    TextPosition position() const { return position_; }
    const std::string& problem() const { return problem_; }

private:
    std::string file_;
    TextPosition position_;
    std::string problem_;
};

// The position of a byte offset in a text, counting columns in bytes as
// the JSON parser does.
TextPosition positionOfOffset(const std::string& text, std::size_t offset);

}  // namespace standin
