/*
 * Opens the log once, then appends one formatted line per read and flushes it. Opening failures
 * are split in two: a path that is no file becomes RequestLogRefused, everything else a plain
 * runtime_error.
 */
#include "standin/sim/request_log.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "standin/files/named_file.h"

namespace sim {

std::string formatRequestLogLine(const ReceivedRead& read, const standin::Ipv4Endpoint& source) {
    const bacnet::ReadPropertyRequest& request = read.request;
    // An absent index is written as null, which keeps it apart from index 0, the array's size.
    const std::string arrayIndex = request.arrayIndex ? std::to_string(*request.arrayIndex) : "null";
    // Numbers and a dotted address only: nothing here needs JSON escaping.
    return "{\"objectType\":" + std::to_string(request.object.type) +
           ",\"instance\":" + std::to_string(request.object.instance) +
           ",\"property\":" + std::to_string(request.property) + ",\"arrayIndex\":" + arrayIndex +
           ",\"invokeId\":" + std::to_string(read.invokeId) + ",\"source\":\"" + standin::toString(source) +
           "\"}";
}

namespace {

std::FILE* openLog(const std::string& path) {
    const std::string cannotOpen = path + ": cannot open the request log: ";
    int fd = -1;
    try {
        fd = standin::openEmptiedForAppending(path);
    } catch (const standin::NamedFileError& error) {
        if (error.kind() == standin::NamedFileError::Kind::notAFile) {
            throw RequestLogRefused(cannotOpen + error.what());
        }
        throw std::runtime_error(cannotOpen + error.what());
    }
    std::FILE* file = ::fdopen(fd, "a");
    if (file == nullptr) {
        // Saved first, because close() may overwrite errno. Without a stream the descriptor still
        // belongs to this function, so it must be closed here.
        const int error = errno;
        ::close(fd);
        throw std::runtime_error(cannotOpen + std::strerror(error));
    }
    return file;
}

}  // namespace

// From here the stream owns the descriptor, and fclose releases both when the log is destroyed.
RequestLog::RequestLog(const std::string& path) : file_(openLog(path), &std::fclose) {}

// The newline joins the line before the write, so the flush hands over a complete record.
void RequestLog::write(const ReceivedRead& read, const standin::Ipv4Endpoint& source) {
    const std::string line = formatRequestLogLine(read, source) + "\n";
    std::fwrite(line.data(), 1, line.size(), file_.get());
    std::fflush(file_.get());
}

}  // namespace sim
