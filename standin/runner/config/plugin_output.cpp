/*
 * Maps the option's text to a target by exact match; whatever is not empty, "-" or "none" becomes
 * a file path unchanged.
 */
#include "standin/runner/config/plugin_output.h"

namespace standin {

std::optional<PluginOutput> parsePluginOutput(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    if (text == "-") {
        return PluginOutput{};
    }
    if (text == "none") {
        return PluginOutput{PluginOutput::Target::discarded, ""};
    }
    return PluginOutput{PluginOutput::Target::file, text};
}

}  // namespace standin
