// The live view's page files (page/ in this folder), built into the
// program: cmake/EmbedFiles.cmake writes their definition at build time.
#pragma once

#include <cstddef>
#include <string_view>

namespace standin {

struct EmbeddedFile {
    std::string_view name;
    std::string_view text;
};

extern const EmbeddedFile kPageFiles[];
extern const std::size_t kPageFileCount;

}  // namespace standin
