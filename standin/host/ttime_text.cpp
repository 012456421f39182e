/*
 * Formats seven bytes as date and time text; the year is stored low byte first, so 0xE8, 0x07
 * reads as 2024.
 */
#include "standin/host/ttime_text.h"

#include <cstdio>

namespace standin {

std::string ttimeText(const std::uint8_t* bytes) {
    const unsigned year = bytes[0] | (static_cast<unsigned>(bytes[1]) << 8);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", year, unsigned{bytes[2]},
                  unsigned{bytes[3]}, unsigned{bytes[4]}, unsigned{bytes[5]}, unsigned{bytes[6]});
    return text;
}

}  // namespace standin
