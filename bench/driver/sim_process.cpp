#include "bench/driver/sim_process.h"

#include <stdexcept>

#include "standin/bacnet/bvlc.h"

namespace bench {

namespace {

std::vector<std::string> simArguments(const std::string& simPath, const std::vector<std::string>& extraArguments)
{
    std::vector<std::string> argv{simPath, "--bind", "127.0.0.1:0"};
    argv.insert(argv.end(), extraArguments.begin(), extraArguments.end());
    return argv;
}

}  // namespace

SimProcess::SimProcess(const std::string& simPath, const std::vector<std::string>& extraArguments)
    : process_(simArguments(simPath, extraArguments))
{
    const std::string prefix = "listening ";
    const auto line = process_.readLine(std::chrono::seconds(10));
    if (!line || line->compare(0, prefix.size(), prefix) != 0) {
        throw std::runtime_error(simPath + " did not say where it listens");
    }
    const auto endpoint = standin::parseIpv4Endpoint(line->substr(prefix.size()), bacnet::BacnetIpDefaultPort);
    if (!endpoint) {
        throw std::runtime_error(simPath + " listens on an address this driver cannot use: " + *line);
    }
    endpoint_ = *endpoint;
}

}  // namespace bench
