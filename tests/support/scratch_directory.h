// A fresh directory per test for the files a run writes (history,
// records, events, configs), removed afterwards.
#pragma once

#include <string>
#include <vector>

#include "standin/os/temporary_directory.h"

namespace testing_support {

class ScratchDirectory {
public:
    ScratchDirectory() : directory_("zevo-runner-test-") {}

    const std::string& path() const { return directory_.path(); }
    // The path of `name` inside it.
    std::string file(const std::string& name) const { return path() + "/" + name; }
    // Writes `text` to `name` and gives its path.
    std::string write(const std::string& name, const std::string& text) const;

private:
    standin::TemporaryDirectory directory_;
};

// The lines of a file, without their newlines; none when it is missing.
std::vector<std::string> fileLines(const std::string& path);

}  // namespace testing_support
