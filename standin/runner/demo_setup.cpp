/*
 * Runs a simulator as a child process and builds the configuration that polls one device at a
 * given address. The constructor learns the address from the child's first line of output, and
 * only then relays the rest. The configuration is made from the address text alone and does not
 * touch the process.
 */
#include "standin/runner/demo_setup.h"

#include <unistd.h>

#include <csignal>
#include <stdexcept>

#include "standin/os/runner_directory.h"

namespace standin {
namespace {

constexpr std::chrono::seconds kStartTimeout{10};
constexpr std::chrono::seconds kStopTimeout{5};
const std::string kListening = "listening ";

}  // namespace

DemoSimulator::DemoSimulator() {
    const std::string program = pathBesideRunner("bacnet-sim");
    ChildOutputs outputs;
    outputs.pipeStdout = true;
    // Port 0 lets the system pick a free port, so the real one is known only from what the child
    // prints.
    process_ =
        std::make_unique<ChildProcess>(std::vector<std::string>{program, "--bind", "127.0.0.1:0"}, outputs);
    const std::optional<std::string> line = process_->readLine(kStartTimeout);
    if (!line || line->compare(0, kListening.size(), kListening) != 0) {
        throw std::runtime_error(program + " did not start listening" +
                                 (line ? ": it said \"" + *line + "\"" : std::string()));
    }
    address_ = line->substr(kListening.size());
    // The simulator's further words are the demo's too.
    process_->forwardOutputTo(STDERR_FILENO);
}

DemoSimulator::~DemoSimulator() {
    process_->sendSignal(SIGTERM);
    process_->waitForExit(kStopTimeout);
}

HostConfig demoConfig(const std::string& equipmentAddress) {
    DeviceEntry device;
    device.dataId = 300;
    device.config["dataId"] = device.dataId;
    device.config["address"] = equipmentAddress;
    // The simulator answers at once; a lost answer should not stall the
    // demo for the field's three seconds.
    device.config["apduTimeoutMs"] = 1000;
    device.settings["appSetting"]["b_mode"] = "1";
    // The entry's config holds the settings as well as the separate member. Json::Value copies on
    // assignment, so this has to come after the settings are filled.
    device.config["settings"] = device.settings;

    HostConfig config;
    config.bind = Ipv4Endpoint{kLoopbackAddress, 0};
    config.devices.push_back(device);
    return config;
}

}  // namespace standin
