// The simulator's record of the ReadProperty requests it received, one JSON
// line each, so that a test can check what its client asked and from where:
//   {"objectType":3,"instance":3000253,"property":85,"arrayIndex":null,
//    "invokeId":7,"source":"127.0.0.1:50123"}
// Each line is flushed as it is written, so a test reads it while the
// simulator still runs.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "standin/bacnet/client/ipv4_endpoint.h"
#include "standin/sim/request_handler.h"

namespace sim {

std::string formatRequestLogLine(const ReceivedRead& read, const standin::Ipv4Endpoint& source);

class RequestLog {
public:
    // Truncates the file; throws std::runtime_error naming it when it
    // cannot be opened.
    explicit RequestLog(const std::string& path);

    void write(const ReceivedRead& read, const standin::Ipv4Endpoint& source);

private:
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
};

}  // namespace sim
