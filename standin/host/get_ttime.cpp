/*
 * Packs a Boost time into seven bytes, from year down to whole seconds, with no time zone
 * conversion; a special time such as not_a_date_time gives all zeros.
 */
#include "host/get_ttime.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

ttime_t get_ttime(boost::posix_time::ptime time) {
    ttime_t bytes{};
    if (time.is_special()) {
        return bytes;
    }
    const auto date = time.date();
    const auto clock = time.time_of_day();
    const auto year = static_cast<unsigned>(date.year());
    // Low byte first: 2026 is 0x07EA, so byte 0 is 0xEA and byte 1 is 0x07.
    bytes[0] = static_cast<std::uint8_t>(year & 0xFFu);
    bytes[1] = static_cast<std::uint8_t>(year >> 8);
    bytes[2] = static_cast<std::uint8_t>(date.month().as_number());
    bytes[3] = static_cast<std::uint8_t>(date.day().as_number());
    bytes[4] = static_cast<std::uint8_t>(clock.hours());
    bytes[5] = static_cast<std::uint8_t>(clock.minutes());
    bytes[6] = static_cast<std::uint8_t>(clock.seconds());
    return bytes;
}
