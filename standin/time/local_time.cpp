#include "standin/time/local_time.h"

#include <cstdio>
#include <ctime>

namespace standin {
namespace {

constexpr std::string_view kPattern = "dddd-dd-ddTdd:dd:dd";

// The two or four digits at `at`, read once the pattern has been checked.
int fieldAt(std::string_view text, std::size_t at, std::size_t digits) {
    int value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The fields of a checked local time, the zone left for the C library
// to find.
std::tm fieldsOf(std::string_view text) {
    std::tm fields{};
    fields.tm_year = fieldAt(text, 0, 4) - 1900;
    fields.tm_mon = fieldAt(text, 5, 2) - 1;
    fields.tm_mday = fieldAt(text, 8, 2);
    fields.tm_hour = fieldAt(text, 11, 2);
    fields.tm_min = fieldAt(text, 14, 2);
    fields.tm_sec = fieldAt(text, 17, 2);
    fields.tm_isdst = -1;
    return fields;
}

}  // namespace

std::string localTimeText(std::chrono::system_clock::time_point at) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

bool isLocalTimeText(std::string_view text) {
    if (text.size() != kPattern.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kPattern.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kPattern[i] == 'd' ? !digit : text[i] != kPattern[i]) {
            return false;
        }
    }
    const std::tm fields = fieldsOf(text);
    return fields.tm_mon >= 0 && fields.tm_mon <= 11 && fields.tm_mday >= 1 && fields.tm_mday <= 31 &&
           fields.tm_hour <= 23 && fields.tm_min <= 59 && fields.tm_sec <= 60;
}

std::optional<std::string> withUtcOffset(const std::string& localTime) {
    if (!isLocalTimeText(localTime)) {
        return std::nullopt;
    }
    std::tm fields = fieldsOf(localTime);
    const std::time_t instant = std::mktime(&fields);
    std::tm local{};
    if (instant == static_cast<std::time_t>(-1) || localtime_r(&instant, &local) == nullptr) {
        return std::nullopt;
    }
    const long offset = local.tm_gmtoff;
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    char zone[40];
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return localTime + zone;
}

}  // namespace standin
