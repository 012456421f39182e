// The lines a program writes into a FIFO, each handed over with the time it
// arrived: how the drivers see when the host posts a record, prints a pass's
// first and last line, or gives up a pass, without waiting for it to end.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace bench {

using SteadyTime = std::chrono::steady_clock::time_point;

class FifoLines {
public:
    // Called on the reading thread, once per whole line, without its newline.
    using LineHandler = std::function<void(const std::string& line, SteadyTime arrived)>;

    // Makes the FIFO at `fifoPath`; reading starts once a writer opens it.
    FifoLines(std::string fifoPath, LineHandler onLine);
    // Stops reading and removes the FIFO.
    ~FifoLines();

    FifoLines(const FifoLines&) = delete;
    FifoLines& operator=(const FifoLines&) = delete;

    const std::string& path() const { return fifoPath_; }

private:
    void readLines();

    std::string fifoPath_;
    LineHandler onLine_;
    std::atomic<bool> stopping_{false};
    std::thread reader_;
};

}  // namespace bench
