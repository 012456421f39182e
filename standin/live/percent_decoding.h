// Percent-encoded text (RFC 3986: "%3A" is ':'), as a URI's parts and an
// HTTP query carry it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace standin {

// `text` with each %XX (hex digits in either case) replaced by its byte;
// nothing when a '%' is not followed by two hex digits. A '+' stays a
// '+': only a form's query reads it as a space, and its reader says so.
std::optional<std::string> percentDecoded(std::string_view text);

}  // namespace standin
