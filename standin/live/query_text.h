// Reading a request's query: "since=2026-12-21T09%3A00%3A00&until=...".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace standin {

// The value of the first `name=` in `query`, percent-decoded ('+' is a
// space); nothing when `name` is not there or its value is not well
// encoded.
std::optional<std::string> queryValue(std::string_view query, std::string_view name);

}  // namespace standin
