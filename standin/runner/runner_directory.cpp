/*
 * Builds the path of a file in the running executable's own directory, or in the current directory
 * when /proc/self/exe cannot be read.
 */
#include "standin/runner/runner_directory.h"

#include <filesystem>

namespace standin {

std::string pathBesideRunner(const std::string& fileName)
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path directory = error ? std::filesystem::path(".") : executable.parent_path();
    return (directory / fileName).string();
}

}  // namespace standin
