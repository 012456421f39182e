// The local time texts of the records, the history and the live view, in
// zones of this machine's time zone database chosen by the test.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "standin/time/local_time.h"

namespace {

using standin::isLocalTimeText;
using standin::localTimeText;
using standin::withUtcOffset;

// Sets the process's time zone for one test and puts the old one back.
class InZone {
public:
    explicit InZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~InZone() {
        if (old_) {
            setenv("TZ", old_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> old_;
};

std::chrono::system_clock::time_point utcSeconds(std::time_t seconds) {
    return std::chrono::system_clock::from_time_t(seconds);
}

TEST(LocalTimeTest, TakesOnlyWholeLocalTimes) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"2026-12-21T09:00:05", true},
        {"2026-01-01T00:00:00", true},
        {"2026-01-01T23:59:59", true},
        // A leap second, as the host's clock may write it.
        {"2026-12-31T23:59:60", true},
        {"2026-12-21 09:00:05", false},
        {"2026-12-21T09:00", false},
        {"2026-00-21T09:00:05", false},
        {"2026-13-01T00:00:00", false},
        {"2026-12-00T00:00:00", false},
        {"2026-12-32T00:00:00", false},
        {"2026-12-21T24:00:00", false},
        {"2026-12-21T09:60:00", false},
        {"2026-12-21T09:00:61", false},
        {"2026-12-21T09:00:05Z", false},
        {"2026-12-21T09:00:05+01:00", false},
        {"+026-12-21T09:00:05", false},
        {"2026-12-21T09:00: 5", false},
        {"2026-12-21T09:00:5x", false},
        {"yesterday", false},
        {"", false},
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(isLocalTimeText(text), valid) << text;
    }
}

TEST(LocalTimeTest, WritesTheZonesWallClockToTheSecond) {
    const InZone berlin("Europe/Berlin");
    EXPECT_EQ(localTimeText(utcSeconds(1798200565)), "2026-12-25T13:09:25");
    // Summer time, and a fraction of a second that is not rounded up.
    EXPECT_EQ(localTimeText(utcSeconds(1782900000) + std::chrono::milliseconds(999)), "2026-07-01T12:00:00");
    const InZone utc("UTC");
    EXPECT_EQ(localTimeText(utcSeconds(1798200565)), "2026-12-25T12:09:25");
}

TEST(LocalTimeTest, OffsetIsTheOneTheZoneHadAtThatTime) {
    const InZone berlin("Europe/Berlin");
    EXPECT_EQ(withUtcOffset("2026-12-25T13:09:25"), std::optional<std::string>("2026-12-25T13:09:25+01:00"));
    EXPECT_EQ(withUtcOffset("2026-07-01T12:00:00"), std::optional<std::string>("2026-07-01T12:00:00+02:00"));
    EXPECT_EQ(withUtcOffset(localTimeText(utcSeconds(1798200565))),
              std::optional<std::string>("2026-12-25T13:09:25+01:00"));
    {
        // West of Greenwich, and not a whole hour.
        const InZone newfoundland("America/St_Johns");
        EXPECT_EQ(withUtcOffset("2026-12-25T13:09:25"),
                  std::optional<std::string>("2026-12-25T13:09:25-03:30"));
    }
    EXPECT_EQ(withUtcOffset("2026-12-25 13:09:25"), std::nullopt);
    EXPECT_EQ(withUtcOffset("2026-12-25T13:09:25+01:00"), std::nullopt);
    EXPECT_EQ(withUtcOffset(""), std::nullopt);
}

}  // namespace
