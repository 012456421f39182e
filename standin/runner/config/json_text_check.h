// What the runner's JSON reader lets through or cannot report, found in the
// raw text before it parses: a NUL byte (the reader takes it for the end of
// the text and ignores what follows), a comment (it skips some even in its
// strict mode), and nesting so deep that it gives up without a position.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace standin {

// Deeper than any configuration needs, and far below what exhausts a stack.
constexpr std::size_t kMaxJsonNesting = 64;

struct JsonTextFault {
    std::size_t offset;
    std::string problem;
};

// The first such fault, if any. Looks at each byte once, and keeps no
// state but whether it is inside a string and how deep it is.
std::optional<JsonTextFault> findJsonTextFault(const std::string& text);

// Whether a number token, as the file spells it, is an integer: digits,
// a minus sign before them at most. The reader takes 0.999999999999999999999
// and 2999.9999999999999999 for the doubles 1 and 3000, which pass for whole
// numbers; only the token tells them apart.
bool isIntegerToken(const std::string& token);

// `text` in double quotes for a message, cut to `limit` bytes with "…"
// after it when longer: a message does not repeat a huge input.
std::string quotedExcerpt(const std::string& text, std::size_t limit = 60);

}  // namespace standin
