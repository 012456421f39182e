#include "standin/sim/request_log.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace sim {

std::string formatRequestLogLine(const ReceivedRead& read, const standin::Ipv4Endpoint& source) {
    const bacnet::ReadPropertyRequest& request = read.request;
    const std::string arrayIndex = request.arrayIndex ? std::to_string(*request.arrayIndex) : "null";
    // Numbers and a dotted address only: nothing here needs JSON escaping.
    return "{\"objectType\":" + std::to_string(request.object.type) +
           ",\"instance\":" + std::to_string(request.object.instance) +
           ",\"property\":" + std::to_string(request.property) + ",\"arrayIndex\":" + arrayIndex +
           ",\"invokeId\":" + std::to_string(read.invokeId) + ",\"source\":\"" + standin::toString(source) +
           "\"}";
}

RequestLog::RequestLog(const std::string& path) : file_(std::fopen(path.c_str(), "w"), &std::fclose) {
    if (!file_) {
        throw std::runtime_error(path + ": cannot open the request log: " + std::strerror(errno));
    }
}

void RequestLog::write(const ReceivedRead& read, const standin::Ipv4Endpoint& source) {
    const std::string line = formatRequestLogLine(read, source) + "\n";
    std::fwrite(line.data(), 1, line.size(), file_.get());
    std::fflush(file_.get());
}

}  // namespace sim
