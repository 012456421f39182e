// The lines a program writes into a FIFO or appends to a file, each handed
// over with the time it arrived: how the drivers see when the host posts a
// record, prints a pass's first and last line, or gives up a pass, without
// waiting for it to end. A FIFO stamps each line as it is written; a file is
// read again every 10 ms once its end is reached, which stamps a line up to
// that much late. A FIFO suits what the driver hands the program as an open
// descriptor (its standard output); a file what the program opens by name,
// as the runner refuses to wait in open() for a FIFO's other end.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace bench {

using SteadyTime = std::chrono::steady_clock::time_point;

class StampedLines {
public:
    // Called on the reading thread, once per whole line, without its newline.
    using LineHandler = std::function<void(const std::string& line, SteadyTime arrived)>;

    enum class Source { Fifo, AppendedFile };

    // Makes the FIFO, or an empty file, at `path`; reading starts at once.
    StampedLines(std::string path, LineHandler onLine, Source source = Source::Fifo);
    // Stops reading and removes the FIFO or file.
    ~StampedLines();

    StampedLines(const StampedLines&) = delete;
    StampedLines& operator=(const StampedLines&) = delete;

    const std::string& path() const { return path_; }

private:
    void readLines();

    std::string path_;
    LineHandler onLine_;
    Source source_;
    std::atomic<bool> stopping_{false};
    std::thread reader_;
};

}  // namespace bench
