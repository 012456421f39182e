/*
 * Locates files through the kernel's link to the running executable, falling back to the working
 * directory when that link cannot be read.
 */
#include "standin/os/runner_directory.h"

#include <filesystem>

namespace standin {

std::string runnerDirectory() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : executable.parent_path().string();
}

std::string pathBesideRunner(const std::string& fileName) {
    return (std::filesystem::path(runnerDirectory()) / fileName).string();
}

}  // namespace standin
