// The built bacnet-sim as a process of its own on a loopback port, the
// equipment of the fault tests. It goes away with this object, so a test
// stops the equipment by dropping it and restarts it by starting another
// on the same port.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "standin/os/child_process.h"

namespace faults {

class Simulator {
public:
    // `options` are bacnet-sim's, --bind among them ("127.0.0.1:0" for a
    // free port). Waits until it listens.
    explicit Simulator(const std::vector<std::string>& options);

    // A simulator that a test stops and starts again on the same port:
    // `options` without --bind, and the port one outside the kernel's
    // ephemeral range. A port handed out by the kernel can go to any socket
    // opened while the equipment is down (every device connects a UDP
    // socket of its own), and the restart then finds it taken. Tries
    // random free ports until one comes up; port() is 0 if none did.
    static std::unique_ptr<Simulator> onRestartablePort(const std::vector<std::string>& options = {});

    // The port it listens on; 0 when it did not come up.
    unsigned short port() const { return port_; }

private:
    standin::ChildProcess process_;
    unsigned short port_ = 0;
};

}  // namespace faults
