// JSON text written by hand where a large answer must be quick (10,000
// devices in one /api/devices): strings escaped so that they stay data in
// any page, numbers in their shortest form.
#pragma once

#include <string>
#include <string_view>

namespace standin {

// `text` as a JSON string, quotes included. Besides what JSON requires,
// '<', '>' and '&' are written as \u escapes, so that a text from a device
// or a configuration cannot close a tag wherever the JSON ends up.
void appendJsonString(std::string& out, std::string_view text);

// A JSON string, or null for an empty text.
void appendJsonStringOrNull(std::string& out, std::string_view text);

}  // namespace standin
