// The host's 7-byte time value, as devices store it in their records.
//
// Layout (all fields are calendar values of the local time given):
//   byte 0-1  year, unsigned 16-bit little-endian (e.g. 2026 -> EA 07)
//   byte 2    month, 1-12
//   byte 3    day of month, 1-31
//   byte 4    hour, 0-23
//   byte 5    minute, 0-59
//   byte 6    second, 0-59
// A time that is not a date-time (boost's not_a_date_time and the special
// values) gives seven zero bytes, the same as a record that never completed.
#pragma once

#include <array>
#include <cstdint>

#include <boost/date_time/posix_time/ptime.hpp>

#include "host/host_api.h"

using ttime_t = std::array<std::uint8_t, 7>;

ZEVO_HOST_API ttime_t get_ttime(boost::posix_time::ptime time);
