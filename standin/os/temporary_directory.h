// A directory of its own under the system's temporary directory, removed
// with everything in it at the end: the demo's history, a test's files.
#pragma once

#include <string>

namespace standin {

class TemporaryDirectory {
public:
    // The directory's name begins with `prefix`. Throws std::runtime_error
    // when it cannot be made.
    explicit TemporaryDirectory(const std::string& prefix);
    ~TemporaryDirectory();

    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace standin
