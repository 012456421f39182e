// Where the runner writes lines that devices produce on their own threads:
// a file it opens, or standard error. Each line goes out in one write, so a
// reader following the file, or a runner that is killed, never sees half a
// line.
//
// A write can fail (a full disk, /dev/full): the line is then left out
// whole (its space is reserved before it is written where the file system
// can; otherwise what of it reached a regular file is cut off again), the
// first failure and the first success after it are told on standard error, and
// the lines left out are counted so that the run can end with a failure.
// The next whole line goes out as soon as writing works again.
#pragma once

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>

#include "standin/runner/failure_streak.h"

namespace standin {

class LineSink {
public:
    // Creates or empties the file; throws std::runtime_error when it
    // cannot.
    explicit LineSink(const std::string& path);
    ~LineSink();

    LineSink(const LineSink&) = delete;
    LineSink& operator=(const LineSink&) = delete;

    void write(const std::string& line);

    // The lines that could not be written, since the start.
    std::uint64_t lostLines() const;

private:
    friend LineSink& standardErrorLines();
    // Standard error: its own failures have nowhere to be told.
    struct StandardError {};
    explicit LineSink(StandardError);

    // Writes all of `bytes`, or returns the errno of the write that failed
    // after cutting the file back to its last whole line.
    int writeWhole(const std::string& bytes);

    const bool ownsDescriptor_;
    const int fd_;
    std::mutex mutex_;
    // Where the last whole line ends in a regular file; -1 for anything
    // that cannot be cut back (a pipe, a terminal, a device).
    std::int64_t wholeEnd_ = -1;
    FailureStreak failures_;
};

// Standard error as the runner's one sink, so that its messages and the
// demo's record lines never cut into each other.
LineSink& standardErrorLines();

// The runner's own messages on standard error, "zevo-host: " first.
void reportProblem(const std::string& message);

}  // namespace standin
