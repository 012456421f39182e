// The host's 7-byte time value and its text form.
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "host/get_ttime.h"
#include "standin/host/ttime_text.h"

namespace {

using boost::posix_time::ptime;
using boost::posix_time::time_from_string;

// The year takes the first two bytes, low byte first: 2026 is 0x07EA, stored as EA 07. Month, day,
// hour, minute and second follow, one byte each.
TEST(HostTime, CalendarFieldsWithLittleEndianYear) {
    const struct {
        const char* time;
        ttime_t bytes;
        const char* text;
    } cases[] = {
        {"2026-12-21 08:57:04", {0xEA, 0x07, 12, 21, 8, 57, 4}, "2026-12-21T08:57:04"},
        {"1999-01-01 00:00:00", {0xCF, 0x07, 1, 1, 0, 0, 0}, "1999-01-01T00:00:00"},
        {"2038-01-19 23:59:59", {0xF6, 0x07, 1, 19, 23, 59, 59}, "2038-01-19T23:59:59"},
    };
    for (const auto& c : cases) {
        const ttime_t bytes = get_ttime(time_from_string(c.time));
        EXPECT_EQ(bytes, c.bytes) << c.time;
        // Formats the bytes just produced, so both directions are checked on one value.
        EXPECT_EQ(standin::ttimeText(bytes.data()), c.text);
    }
}

TEST(HostTime, NotADateTimeIsAllZero) {
    EXPECT_EQ(get_ttime(ptime()), ttime_t{});
    // Infinity is a special value too and has no calendar fields to store.
    EXPECT_EQ(get_ttime(ptime(boost::posix_time::pos_infin)), ttime_t{});
    EXPECT_EQ(standin::ttimeText(ttime_t{}.data()), "0000-00-00T00:00:00");
}

}  // namespace
