// The built bacnet-sim run as a child process, the way the demonstration
// and a user run it: its standard output and error read through pipes,
// stopped with a signal.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace sim::test {

struct Finished {
    int exitStatus = -1;  // -1: ended by a signal
    std::string standardError;
};

class SimProcess {
public:
    explicit SimProcess(const std::vector<std::string>& arguments);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The first line on standard output; empty when none came in time.
    std::string readLine(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The port of the "listening IPv4:PORT" line; 0 when it did not come.
    unsigned short listeningPort();

    // Sends `signal` (none: just wait) and waits for the end.
    Finished finish(int signal = 0);

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
    int stderr_ = -1;
    std::string pending_;
};

}  // namespace sim::test
