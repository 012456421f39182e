/*
 * Writes and reads small files, where a write replaces the old content and binary mode keeps
 * `text` byte for byte.
 */
#include "tests/support/scratch_directory.h"

#include <fstream>

namespace testing_support {

std::string ScratchDirectory::write(const std::string& name, const std::string& text) const {
    const std::string path = file(name);
    std::ofstream out(path, std::ios::binary);
    out << text;
    // The stream is flushed and closed on return, before the caller can use the path.
    return path;
}

std::vector<std::string> fileLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace testing_support
