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
//
// A file can be reopened by its path (SIGHUP, for log rotation): after
// logrotate has renamed it, lines go to a new file of that name; the old
// one, still open elsewhere, stops growing.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "standin/runner/outputs/failure_streak.h"
#include "standin/runner/outputs/journal_stream.h"

namespace standin {

class LineSink {
public:
    // Creates the file or appends to it. Throws ConfigError for a path
    // that is no file to write lines to (a FIFO, a directory),
    // std::runtime_error when the file cannot be opened.
    explicit LineSink(const std::string& path);
    ~LineSink();

    LineSink(const LineSink&) = delete;
    LineSink& operator=(const LineSink&) = delete;

    // On standard error under the journal the line starts with its
    // priority; a file takes the line alone.
    void write(const std::string& line, LinePriority priority = LinePriority::info);

    // Opens the path again, creating the file when it is not there and
    // appending when it is, and writes there from the next line on; the
    // file it had is closed. When the path cannot be opened, that is told
    // on standard error and the lines go on to the file it had.
    void reopen();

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
    // Standard error is the journal: each line starts "<N>".
    const bool prefixesPriority_;
    // Empty for standard error.
    const std::string path_;
    std::mutex mutex_;
    // Guarded by mutex_, which write and reopen hold.
    int fd_;
    // Where the last whole line ends in a regular file; -1 for anything
    // that cannot be cut back (a pipe, a terminal, a device).
    std::int64_t wholeEnd_ = -1;
    FailureStreak failures_;
};

// Opens an output file of the run: created, or appended to, never emptied.
// Throws ConfigError for a path that is no file to write lines to (a FIFO,
// a directory), std::runtime_error when the file cannot be opened.
int openOutputFile(const std::string& path);

// Opens an output file again after rotation, appending; when it cannot,
// says so on standard error and gives nothing, so that the caller writes
// on to the file it had.
std::optional<int> reopenOutputFile(const std::string& path);

// Reopens every file a LineSink of this process writes: what SIGHUP does.
void reopenLineFiles();

// Standard error as the runner's one sink, so that its messages and the
// demo's record lines never cut into each other.
LineSink& standardErrorLines();

// Standard error is the journal, whose lines start with their priority.
bool standardErrorIsJournal();

// The runner's own messages on standard error, "zevo-host: " first.
void reportProblem(LinePriority priority, const std::string& message);

}  // namespace standin
