// The host's local time as the records, the history and the live view
// write it, "YYYY-MM-DDTHH:MM:SS" without its zone, and the UTC offset the
// machine had at such a time. Every writer and reader of these texts goes
// through here, so that a change of the form is made in one place.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

// `at` in the machine's local time, to the second.
std::string localTimeText(std::chrono::system_clock::time_point at);

// Whether `text` is a local time in the form above, each field in its
// range; a leap second reads as :60, as the host's clock may write it.
bool isLocalTimeText(std::string_view text);

// `localTime` with the offset the machine had from UTC at that time,
// "2026-12-25T13:09:25+01:00"; nothing when it is no local time.
std::optional<std::string> withUtcOffset(const std::string& localTime);

}  // namespace standin
