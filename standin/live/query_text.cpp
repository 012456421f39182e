/*
 * Walks a raw query pair by pair and decodes only the value of the first match, comparing names as
 * they were sent.
 */
#include "standin/live/query_text.h"

#include <algorithm>

#include "standin/live/percent_decoding.h"

namespace standin {
namespace {

// A form's query writes a space as '+', and a '+' itself as "%2B".
std::optional<std::string> formDecoded(std::string_view text) {
    std::string spaced(text);
    // This goes before the percent decoding, so that "a+b%2Bc" gives "a b+c" and keeps its encoded
    // plus.
    std::replace(spaced.begin(), spaced.end(), '+', ' ');
    return percentDecoded(spaced);
}

}  // namespace

std::optional<std::string> queryValue(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const std::size_t end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        const std::size_t equals = pair.find('=');
        if (pair.substr(0, equals) == name) {
            // A name without '=' counts as present with an empty value.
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

}  // namespace standin
