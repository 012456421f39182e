// A bacnet-sim on a free loopback port for a benchmark, stopped when this
// object goes.
#pragma once

#include <string>
#include <vector>

#include "bench/driver/spawned_process.h"
#include "standin/bacnet/client/ipv4_endpoint.h"

namespace bench {

class SimProcess {
public:
    // Waits for the simulator's "listening" line, which it writes into a
    // scratch file; throws std::runtime_error when it does not come.
    explicit SimProcess(const std::string& simPath, const std::vector<std::string>& extraArguments = {});

    const standin::Ipv4Endpoint& endpoint() const { return endpoint_; }
    pid_t pid() const { return process_.pid(); }

private:
    std::string announcementPath_;
    SpawnedProcess process_;
    standin::Ipv4Endpoint endpoint_;
};

}  // namespace bench
