// Where the runner writes lines that devices produce on their own threads:
// a file it opens, or a stream it was given (standard error). Each line is
// written whole and flushed, so a reader following the file, or a runner
// that is killed, never leaves half a line.
#pragma once

#include <fstream>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>

namespace standin {

class LineSink {
public:
    // Creates or empties the file; throws std::runtime_error when it
    // cannot.
    explicit LineSink(const std::string& path);
    explicit LineSink(std::ostream& stream);

    LineSink(const LineSink&) = delete;
    LineSink& operator=(const LineSink&) = delete;

    void write(const std::string& line);

private:
    std::mutex mutex_;
    std::ofstream file_;
    std::ostream& out_;
};

// Standard error as the runner's one sink, so that its messages and the
// demo's record lines never cut into each other.
LineSink& standardErrorLines();

// The runner's own messages on standard error, "zevo-host: " first.
void reportProblem(const std::string& message);

}  // namespace standin
