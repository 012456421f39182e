// The simulator's record of the ReadProperty requests it received, one JSON
// line each, so that a test can check what its client asked and from where:
//   {"objectType":3,"instance":3000253,"property":85,"arrayIndex":null,
//    "invokeId":7,"source":"127.0.0.1:50123"}
// Each line is flushed as it is written, so a test reads it while the
// simulator still runs.
#pragma once

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "standin/bacnet/client/ipv4_endpoint.h"
#include "standin/sim/request_handler.h"

namespace sim {

// A log named as what no log can be (a FIFO, a socket): a fault of the
// command line, as a bad values file is.
class RequestLogRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string formatRequestLogLine(const ReceivedRead& read, const standin::Ipv4Endpoint& source);

class RequestLog {
public:
    // Empties a regular file, or writes to a device such as /dev/null;
    // opened without waiting, so a FIFO is refused at once instead of
    // holding the start until a reader comes. Throws RequestLogRefused
    // for what is no file, std::runtime_error when the system refuses;
    // both name the file.
    explicit RequestLog(const std::string& path);

    void write(const ReceivedRead& read, const standin::Ipv4Endpoint& source);

private:
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
};

}  // namespace sim
