// Progress lines gathered to go out together, in one write with one flush.
// A dictionary lists thousands of signals: a flush per line would cost more
// than reading the file, and a block that goes out whole cannot be broken
// up by the lines of other devices' threads.
#pragma once

#include <charconv>
#include <cstdint>
#include <iostream>
#include <string>

namespace vatu {

class LineBlock {
public:
    template <typename... Parts>
    void add(const Parts&... parts) {
        (append(parts), ...);
        text_ += '\n';
    }

    // Room for `bytes` more, when the caller knows how much is coming: a
    // block of hundreds of kilobytes grown step by step costs more than the
    // text it holds.
    void reserve(std::size_t bytes) { text_.reserve(text_.size() + bytes); }

    void write() {
        std::cout << text_ << std::flush;
        text_.clear();
    }

private:
    void append(const std::string& part) { text_ += part; }
    void append(const char* part) { text_ += part; }
    void append(std::uint32_t number) {
        char digits[10];
        text_.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
    }

    std::string text_;
};

}  // namespace vatu
