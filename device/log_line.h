// Progress lines on standard output. A line is put together first and
// written with one call, so lines of different devices' threads do not
// break into each other.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

namespace vatu {

template <typename... Parts>
void logLine(const Parts&... parts)
{
    std::ostringstream line;
    (line << ... << parts);
    line << '\n';
    std::cout << line.str() << std::flush;
}

}  // namespace vatu
