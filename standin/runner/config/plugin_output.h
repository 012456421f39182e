// Where the plug-in's own lines go: the process's standard output, which
// the plug-in writes to, left as it is, sent to nothing, or made a file.
//
//   --plugin-output -          standard output (the default)
//   --plugin-output none       nowhere
//   --plugin-output FILE       appended to FILE ("./none" for a file of that name)
#pragma once

#include <optional>
#include <string>

namespace standin {

struct PluginOutput {
    enum class Target { standardOutput, discarded, file };
    Target target = Target::standardOutput;
    // The file's path, for Target::file only.
    std::string path;

    bool operator==(const PluginOutput& other) const { return target == other.target && path == other.path; }
    bool operator!=(const PluginOutput& other) const { return !(*this == other); }
};

// Nothing for an empty text, which names no file.
std::optional<PluginOutput> parsePluginOutput(const std::string& text);

}  // namespace standin
