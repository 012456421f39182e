// Progress lines on standard output. A line is put together first and
// written with one call, so lines of different devices' threads do not
// break into each other.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

namespace vatu {

template <typename... Parts>
void logLine(const Parts&... parts) {
    // One stream per thread, emptied for each line: setting up a stream and
    // its locale costs more than formatting a line. No caller changes the
    // stream's formatting, so every line starts from the defaults.
    thread_local std::ostringstream line;
    line.str(std::string());
    line.clear();
    (line << ... << parts);
    line << '\n';
    std::cout << line.str() << std::flush;
}

}  // namespace vatu
