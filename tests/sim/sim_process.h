// The built bacnet-sim run as a child process, the way the demonstration
// and a user run it: "listening" read from its standard output, what it
// says on standard error kept for the test, stopped with a signal.
#pragma once

#include <string>
#include <vector>

#include "standin/os/child_process.h"
#include "tests/sim/temp_path.h"

namespace sim::test {

struct Finished {
    // 128 + the signal's number for a process a signal ended; -1 when it did
    // not end in time.
    int exitStatus = -1;
    std::string standardError;
};

class SimProcess {
public:
    explicit SimProcess(const std::vector<std::string>& arguments);

    // The port of the "listening IPv4:PORT" line; 0 when it did not come in
    // time.
    unsigned short listeningPort();

    pid_t pid() const { return process_.pid(); }

    // Sends `signal` (0: none, it is to end by itself) and waits for the end.
    Finished finish(int signal = 0);

private:
    ScratchFile standardError_;
    standin::ChildProcess process_;
};

}  // namespace sim::test
