#include "standin/time/local_time.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace standin {
namespace {

constexpr UnixSeconds kDay = 86400;
// The widest UTC offset of any zone, either way.
constexpr UnixSeconds kWidestOffset = 14 * 3600;

struct WallTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

struct TimeText {
    WallTime wall;
    // Seconds east of UTC; none for local time.
    std::optional<int> offset;
};

// Reads a text field by field, each one checked as it is taken.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    // The `digits` digits here as a number, if they are digits.
    std::optional<int> number(std::size_t digits) {
        if (text_.size() - at_ < digits) {
            return std::nullopt;
        }
        int value = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            const char c = text_[at_ + i];
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            value = value * 10 + (c - '0');
        }
        at_ += digits;
        return value;
    }

    // Whether the next character is `c`, taken if so.
    bool take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    bool atEnd() const { return at_ == text_.size(); }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// A number of `digits` digits from `low` to `high`, into `field`.
bool readField(Cursor& cursor, std::size_t digits, int low, int high, int& field) {
    const std::optional<int> value = cursor.number(digits);
    if (!value || *value < low || *value > high) {
        return false;
    }
    field = *value;
    return true;
}

// "±HH:MM" or "Z" at the end, or nothing.
bool readOffset(Cursor& cursor, std::optional<int>& offset) {
    if (cursor.take('Z')) {
        offset = 0;
        return true;
    }
    const bool east = cursor.take('+');
    if (!east && !cursor.take('-')) {
        return true;
    }
    int hours = 0;
    int minutes = 0;
    if (!readField(cursor, 2, 0, 14, hours) || !cursor.take(':') || !readField(cursor, 2, 0, 59, minutes)) {
        return false;
    }
    const int seconds = hours * 3600 + minutes * 60;
    if (seconds > kWidestOffset) {
        return false;
    }
    offset = east ? seconds : -seconds;
    return true;
}

std::optional<TimeText> parse(std::string_view text) {
    Cursor cursor(text);
    TimeText time;
    WallTime& wall = time.wall;
    if (!readField(cursor, 4, 0, 9999, wall.year) || !cursor.take('-') ||
        !readField(cursor, 2, 1, 12, wall.month) || !cursor.take('-') ||
        !readField(cursor, 2, 1, daysInMonth(wall.year, wall.month), wall.day) ||
        !(cursor.take('T') || cursor.take(' ')) || !readField(cursor, 2, 0, 23, wall.hour) ||
        !cursor.take(':') || !readField(cursor, 2, 0, 59, wall.minute)) {
        return std::nullopt;
    }
    if (cursor.take(':') && !readField(cursor, 2, 0, 60, wall.second)) {
        return std::nullopt;
    }
    if (!readOffset(cursor, time.offset) || !cursor.atEnd()) {
        return std::nullopt;
    }
    return time;
}

// Days from 1970-01-01 to the date, in the proleptic Gregorian calendar.
UnixSeconds daysFromCivil(int year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<UnixSeconds>(era) * 146097 + dayOfEra - 719468;
}

// The wall clock read as if it were UTC.
UnixSeconds asIfUtc(const WallTime& wall) {
    return daysFromCivil(wall.year, wall.month, wall.day) * kDay + wall.hour * 3600 + wall.minute * 60 +
           wall.second;
}

// The machine's UTC offset at `instant`, in seconds east.
long localOffsetAt(UnixSeconds instant) {
    const std::time_t seconds = static_cast<std::time_t>(instant);
    std::tm local{};
    return localtime_r(&seconds, &local) != nullptr ? local.tm_gmtoff : 0;
}

// The offset of a local wall clock: the one the zone has at the instant
// it gives. A zone changes its offset at most once within a day, so the
// offsets a day before and a day after are the only candidates. The
// earlier instant wins when both fit (the hour that repeats); neither fits
// in the hour skipped, which is read with the offset before the change.
long localOffsetOf(const WallTime& wall) {
    const UnixSeconds shown = asIfUtc(wall);
    const long before = localOffsetAt(shown - kDay);
    const long after = localOffsetAt(shown + kDay);
    const bool beforeFits = localOffsetAt(shown - before) == before;
    const bool afterFits = localOffsetAt(shown - after) == after;
    if (beforeFits && afterFits) {
        return std::max(before, after);
    }
    return afterFits ? after : before;
}

long offsetOf(const TimeText& time) {
    return time.offset ? *time.offset : localOffsetOf(time.wall);
}

std::string wallText(const WallTime& wall) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", wall.year, wall.month, wall.day,
                  wall.hour, wall.minute, wall.second);
    return text;
}

std::string offsetText(long offset) {
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    // Room for any long, not just the ±18 hours a zone has: nothing cut.
    char text[32];
    std::snprintf(text, sizeof text, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return text;
}

// The UTC wall clock at `instant`.
std::string utcWallText(UnixSeconds instant) {
    const std::time_t seconds = static_cast<std::time_t>(instant);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    return wallText({utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec});
}

}  // namespace

std::string zonedTimeText(std::chrono::system_clock::time_point at) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::tm local{};
    localtime_r(&seconds, &local);
    const WallTime wall{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                        local.tm_hour,        local.tm_min,     local.tm_sec};
    return wallText(wall) + offsetText(local.tm_gmtoff);
}

std::optional<UnixSeconds> instantOf(std::string_view text) {
    const std::optional<TimeText> time = parse(text);
    if (!time) {
        return std::nullopt;
    }
    return asIfUtc(time->wall) - offsetOf(*time);
}

std::optional<std::string> withUtcOffset(std::string_view text) {
    const std::optional<TimeText> time = parse(text);
    if (!time) {
        return std::nullopt;
    }
    return wallText(time->wall) + offsetText(offsetOf(*time));
}

std::string earliestWallTextFrom(UnixSeconds instant) {
    return utcWallText(instant - kWidestOffset);
}

// A text with an offset is longer than its wall clock alone, and so
// greater: the bound is the second after the latest wall clock.
std::string wallTextBeyond(UnixSeconds instant) {
    return utcWallText(instant + kWidestOffset + 1);
}

}  // namespace standin
