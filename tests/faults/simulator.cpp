#include "tests/faults/simulator.h"

#include <chrono>

namespace faults {
namespace {

std::vector<std::string> commandLine(const std::vector<std::string>& options) {
    std::vector<std::string> argv = {BACNET_SIM_PATH};
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
}

standin::ChildOutputs pipedOutput() {
    standin::ChildOutputs outputs;
    outputs.pipeStdout = true;
    return outputs;
}

}  // namespace

Simulator::Simulator(const std::vector<std::string>& options)
    : process_(commandLine(options), pipedOutput()) {
    const std::string prefix = "listening 127.0.0.1:";
    const auto line = process_.readLine(std::chrono::seconds(10));
    if (line && line->rfind(prefix, 0) == 0) {
        port_ = static_cast<unsigned short>(std::stoul(line->substr(prefix.size())));
    }
}

}  // namespace faults
