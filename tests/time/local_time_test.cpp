// The host's time texts, written and read, in zones of this machine's time
// zone database chosen by the test.
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "standin/time/local_time.h"
#include "tests/support/time_zone.h"

namespace {

using standin::earliestWallTextFrom;
using standin::instantOf;
using standin::UnixSeconds;
using standin::wallTextBeyond;
using standin::withUtcOffset;
using standin::zonedTimeText;
using testing_support::InZone;

std::chrono::system_clock::time_point utcSeconds(std::time_t seconds) {
    return std::chrono::system_clock::from_time_t(seconds);
}

// 2026-12-25T12:09:25Z.
constexpr UnixSeconds kChristmas = 1798200565;
// Berlin goes back from 03:00 summer time to 02:00 at 01:00Z on
// 2026-10-25: these are 02:30 the first time and the second.
constexpr UnixSeconds kFirstHalfPastTwo = 1792888200;
constexpr UnixSeconds kSecondHalfPastTwo = 1792891800;

std::optional<UnixSeconds> none() {
    return std::nullopt;
}

TEST(TimeTextTest, ReadsEveryFormAUserGivesAndRefusesTheRest) {
    const InZone berlin("Europe/Berlin");
    const std::vector<std::pair<std::string, std::optional<UnixSeconds>>> cases = {
        {"2026-12-25T13:09:25", kChristmas},
        {"2026-12-25 13:09:25", kChristmas},
        {"2026-12-25T13:09", kChristmas - 25},
        {"2026-12-25 13:09", kChristmas - 25},
        {"2026-12-25T12:09:25Z", kChristmas},
        {"2026-12-25T12:09Z", kChristmas - 25},
        {"2026-12-25T13:09:25+01:00", kChristmas},
        {"2026-12-25T08:39:25-03:30", kChristmas},
        {"2026-12-26T02:09:25+14:00", kChristmas},
        {"2026-12-25T00:09:25-12:00", kChristmas},
        {"2026-12-25 13:09+01:00", kChristmas - 25},
        // Summer time without an offset: the zone's +02:00.
        {"2026-07-01T12:00:00", 1782900000},
        // A leap second, as the host's clock may write it, is the next.
        {"2026-12-25T12:09:60Z", kChristmas + 35},
        {"2028-02-29T00:00:00Z", 1835395200},
        {"2026-02-29T00:00:00", none()},
        {"2026-04-31T00:00:00", none()},
        {"2026-00-21T09:00:05", none()},
        {"2026-13-01T00:00:00", none()},
        {"2026-12-00T00:00:00", none()},
        {"2026-12-21T24:00:00", none()},
        {"2026-12-21T09:60:00", none()},
        {"2026-12-21T09:00:61", none()},
        {"2026-12-21T09", none()},
        {"2026-12-21", none()},
        {"2026-12-21T9:00:05", none()},
        {"2026-12-21T09:00:5", none()},
        {"2026-12-21t09:00:05", none()},
        {"2026-12-21T09:00:05z", none()},
        {"2026-12-21T09:00:05 ", none()},
        {"2026-12-21T09:00:05+01", none()},
        {"2026-12-21T09:00:05+0100", none()},
        {"2026-12-21T09:00:05+14:01", none()},
        {"2026-12-21T09:00:05-15:00", none()},
        {"2026-12-21T09:00:05+01:60", none()},
        {"2026-12-21T09:00:05.5", none()},
        {"2026-12-21T09:00:05Z+01:00", none()},
        {"+026-12-21T09:00:05", none()},
        {"yesterday", none()},
        {"", none()},
    };
    for (const auto& [text, instant] : cases) {
        EXPECT_EQ(instantOf(text), instant) << text;
    }
}

TEST(TimeTextTest, WritesTheZonesWallClockWithItsOffset) {
    const InZone berlin("Europe/Berlin");
    EXPECT_EQ(zonedTimeText(utcSeconds(kChristmas)), "2026-12-25T13:09:25+01:00");
    // Summer time, and a fraction of a second that is not rounded up.
    EXPECT_EQ(zonedTimeText(utcSeconds(1782900000) + std::chrono::milliseconds(999)),
              "2026-07-01T12:00:00+02:00");
    // The hour that repeats is two hours of texts.
    EXPECT_EQ(zonedTimeText(utcSeconds(kFirstHalfPastTwo)), "2026-10-25T02:30:00+02:00");
    EXPECT_EQ(zonedTimeText(utcSeconds(kSecondHalfPastTwo)), "2026-10-25T02:30:00+01:00");
    {
        // West of Greenwich, and not a whole hour.
        const InZone newfoundland("America/St_Johns");
        EXPECT_EQ(zonedTimeText(utcSeconds(kChristmas)), "2026-12-25T08:39:25-03:30");
    }
    const InZone utc("UTC");
    EXPECT_EQ(zonedTimeText(utcSeconds(kChristmas)), "2026-12-25T12:09:25+00:00");
}

TEST(TimeTextTest, EveryWrittenTextReadsBackAsItsInstantInAnyZone) {
    for (const char* zone : {"Europe/Berlin", "America/St_Johns", "Pacific/Kiritimati", "UTC"}) {
        for (const UnixSeconds at :
             {kChristmas, kFirstHalfPastTwo, kSecondHalfPastTwo, UnixSeconds{1774747800}}) {
            std::string text;
            {
                const InZone writer(zone);
                text = zonedTimeText(utcSeconds(at));
            }
            const InZone reader("Asia/Kolkata");
            EXPECT_EQ(instantOf(text), at) << zone << " " << text;
            EXPECT_EQ(withUtcOffset(text), text);
        }
    }
}

TEST(TimeTextTest, TextWithoutOffsetGetsTheOneTheZoneHadThen) {
    const InZone berlin("Europe/Berlin");
    EXPECT_EQ(withUtcOffset("2026-12-25T13:09:25"), std::optional<std::string>("2026-12-25T13:09:25+01:00"));
    EXPECT_EQ(withUtcOffset("2026-07-01 12:00"), std::optional<std::string>("2026-07-01T12:00:00+02:00"));
    EXPECT_EQ(withUtcOffset("2026-12-25T12:09:25Z"), std::optional<std::string>("2026-12-25T12:09:25+00:00"));
    // The hour that repeats is read as its first pass, summer time.
    EXPECT_EQ(withUtcOffset("2026-10-25T02:30:00"), std::optional<std::string>("2026-10-25T02:30:00+02:00"));
    EXPECT_EQ(instantOf("2026-10-25T02:30:00"), kFirstHalfPastTwo);
    // The hour skipped in spring has the offset before the change, and
    // the text with it says the same instant.
    EXPECT_EQ(withUtcOffset("2026-03-29T02:30:00"), std::optional<std::string>("2026-03-29T02:30:00+01:00"));
    EXPECT_EQ(instantOf("2026-03-29T02:30:00"), UnixSeconds{1774747800});
    {
        const InZone newfoundland("America/St_Johns");
        EXPECT_EQ(withUtcOffset("2026-12-25T13:09:25"),
                  std::optional<std::string>("2026-12-25T13:09:25-03:30"));
    }
    EXPECT_EQ(withUtcOffset("2026-12-25T13:09:25+0100"), std::nullopt);
    EXPECT_EQ(withUtcOffset(""), std::nullopt);
}

TEST(TimeTextTest, WallTextBoundsHoldEveryTextOfTheInstantInAnyZone) {
    const UnixSeconds edge = kChristmas;
    EXPECT_EQ(earliestWallTextFrom(edge), "2026-12-24T22:09:25");
    EXPECT_EQ(wallTextBeyond(edge), "2026-12-26T02:09:26");
    // The widest zones either way, written at the edge itself.
    for (const char* zone : {"Pacific/Kiritimati", "Etc/GMT+12", "Europe/Berlin"}) {
        const InZone writer(zone);
        const std::string text = zonedTimeText(utcSeconds(edge));
        EXPECT_GE(text, earliestWallTextFrom(edge)) << text;
        EXPECT_LT(text, wallTextBeyond(edge)) << text;
        EXPECT_LT(zonedTimeText(utcSeconds(edge - 1)), wallTextBeyond(edge)) << zone;
    }
}

}  // namespace
