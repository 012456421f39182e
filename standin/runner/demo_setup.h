// What --demo brings along: the simulator, started as a child process on a
// free loopback port, a host configuration with one mode-1 device polling
// it. (Its history, unless one is named, lives in a TemporaryDirectory.)
#pragma once

#include <memory>
#include <string>

#include "standin/os/child_process.h"
#include "standin/runner/config/host_config.h"

namespace standin {

class DemoSimulator {
public:
    // Starts bacnet-sim from beside the runner and waits until it listens.
    // Throws std::runtime_error when it does not come up.
    DemoSimulator();
    // Asks the simulator to stop, then waits for it.
    ~DemoSimulator();

    // Where it listens, "127.0.0.1:PORT".
    const std::string& address() const { return address_; }

private:
    std::unique_ptr<ChildProcess> process_;
    std::string address_;
};

// One device, data id 300, in B mode 1, polling the equipment at
// `equipmentAddress`.
HostConfig demoConfig(const std::string& equipmentAddress);

}  // namespace standin
