#include "standin/runner/line_sink.h"

#include <cerrno>
#include <cstring>
#include <iostream>

namespace standin {

LineSink::LineSink(const std::string& path) : file_(path, std::ios::out | std::ios::trunc), out_(file_)
{
    if (!file_) {
        throw std::runtime_error(path + ": cannot write: " + std::strerror(errno));
    }
}

LineSink::LineSink(std::ostream& stream) : out_(stream) {}

void LineSink::write(const std::string& line)
{
    std::lock_guard<std::mutex> lock(mutex_);
    out_ << line << '\n';
    out_.flush();
}

LineSink& standardErrorLines()
{
    static LineSink standardError(std::cerr);
    return standardError;
}

void reportProblem(const std::string& message) { standardErrorLines().write("zevo-host: " + message); }

}  // namespace standin
