/*
 * Judges the spelling of a JSON text rather than its parsed values. The scan runs from the first
 * byte and stops at the first fault, whose byte offset it returns for a message to point at. The
 * two other functions stand apart from it: one looks at a single number token, the other prepares
 * text to be shown.
 */
#include "standin/runner/config/json_text_check.h"

namespace standin {

std::optional<JsonTextFault> findJsonTextFault(const std::string& text) {
    bool inString = false;
    std::size_t depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char byte = text[i];
        if (byte == '\0') {
            return JsonTextFault{i, "a NUL byte: a configuration is text"};
        }
        if (inString) {
            if (byte == '\\') {
                // The escaped byte cannot end the string; a NUL there is
                // still found on the next turn.
                if (i + 1 < text.size() && text[i + 1] != '\0') {
                    ++i;
                }
            } else if (byte == '"') {
                inString = false;
            }
            continue;
        }
        switch (byte) {
            case '"':
                inString = true;
                break;
            // No token of plain JSON outside a string holds a slash, so one is enough to tell;
            // those in "10/8" are skipped above as string bytes.
            case '/':
                return JsonTextFault{i, "a comment: plain JSON has none"};
            case '{':
            case '[':
                // Objects and arrays count together: the 64th open bracket passes, the 65th is
                // reported at its own offset.
                if (++depth > kMaxJsonNesting) {
                    return JsonTextFault{i,
                                         "nested deeper than " + std::to_string(kMaxJsonNesting) + " levels"};
                }
                break;
            case '}':
            case ']':
                // An unbalanced close is the parser's to report.
                depth -= depth > 0 ? 1 : 0;
                break;
            default:
                break;
        }
    }
    return std::nullopt;
}

bool isIntegerToken(const std::string& token) {
    // "-5" is checked from its second byte; "-" alone fails on its size, and "1.0" or "1e3" on the
    // first byte that is not a digit.
    const std::size_t digits = token.rfind('-', 0) == 0 ? 1 : 0;
    return token.size() > digits && token.find_first_not_of("0123456789", digits) == std::string::npos;
}

std::string quotedExcerpt(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) {
        return "\"" + text + "\"";
    }
    return "\"" + text.substr(0, limit) + "\"… (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace standin
