#include "standin/live/query_text.h"

#include <algorithm>

#include "standin/text/percent_decoding.h"

namespace standin {
namespace {

// A form's query writes a space as '+', and a '+' itself as "%2B".
std::optional<std::string> formDecoded(std::string_view text) {
    std::string spaced(text);
    std::replace(spaced.begin(), spaced.end(), '+', ' ');
    return percentDecoded(spaced);
}

bool inRange(std::string_view text, std::size_t at, int low, int high) {
    const int value = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return value >= low && value <= high;
}

}  // namespace

std::optional<std::string> queryValue(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const std::size_t end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        const std::size_t equals = pair.find('=');
        if (pair.substr(0, equals) == name) {
            return formDecoded(equals == std::string_view::npos ? std::string_view()
                                                                : pair.substr(equals + 1));
        }
        if (end == std::string_view::npos) {
            break;
        }
        query.remove_prefix(end + 1);
    }
    return std::nullopt;
}

bool isLocalTime(std::string_view text) {
    static constexpr std::string_view pattern = "dddd-dd-ddTdd:dd:dd";
    if (text.size() != pattern.size()) {
        return false;
    }
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (pattern[i] == 'd' ? !digit : text[i] != pattern[i]) {
            return false;
        }
    }
    return inRange(text, 5, 1, 12) && inRange(text, 8, 1, 31) && inRange(text, 11, 0, 23) &&
           inRange(text, 14, 0, 59) && inRange(text, 17, 0, 59);
}

}  // namespace standin
