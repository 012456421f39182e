/*
 * Builds JSON strings by appending to the caller's buffer, so a large answer grows in one string
 * without temporaries.
 */
#include "standin/live/json_text.h"

namespace standin {

void appendJsonString(std::string& out, std::string_view text) {
    static const char digits[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20 || c == '<' || c == '>' || c == '&') {
                    out += "\\u00";
                    out += digits[byte >> 4];
                    out += digits[byte & 0x0F];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

void appendJsonStringOrNull(std::string& out, std::string_view text) {
    if (text.empty()) {
        out += "null";
    } else {
        appendJsonString(out, text);
    }
}

}  // namespace standin
