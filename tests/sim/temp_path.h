// Scratch files of the simulator's tests. The process id keeps apart the
// same test run at once from several build trees.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace sim::test {

inline std::string tempPath(const std::string& name) {
    return testing::TempDir() + "bacnet-sim-" + std::to_string(::getpid()) + "-" + name;
}

// A file that is gone when the test is done with it.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& name) : path_(tempPath(name)) {}
    ScratchFile(const std::string& name, const std::string& text) : ScratchFile(name) {
        std::ofstream(path_) << text;
    }
    ~ScratchFile() { std::remove(path_.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace sim::test
