// The host's times as it writes and reads them: the history's saved_at,
// the live view's last round and history API, and the TIME a user gives
// --since, --until or since=. Every writer and reader of these texts goes
// through here, so that a change of the form is made in one place.
//
// Invariants:
// - The host writes local time with its UTC offset, to the second,
//   "2026-12-25T13:09:25+01:00" (ISO 8601, as JavaScript's Date reads it).
//   The offset makes every text one instant, also in the hour that repeats
//   when clocks go back, and also when the machine's zone changes.
// - Histories of earlier versions hold "2026-12-25T13:09:25" without one:
//   it is read as this machine's local time. In the hour that repeats it
//   is the first of the two (the offset before the change, summer time);
//   in the hour that is skipped, the offset before the change as well.
// - Every offset read or written lies within ±14:00, the widest any zone
//   has, so that a wall clock text is never more than 14 h from its
//   instant in UTC (the history's index ranges rely on it).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

// An instant as seconds since the Unix epoch (1970-01-01T00:00:00Z).
using UnixSeconds = std::int64_t;

// `at` in the machine's local time with its offset, to the second.
std::string zonedTimeText(std::chrono::system_clock::time_point at);

// The instant of a time as users give it and the history holds it:
// "YYYY-MM-DDTHH:MM[:SS]", with T or a space between date and time,
// optionally ending in Z or ±HH:MM, local time without one. A leap second
// reads as :60, as the host's clock may write it. Nothing when `text` is
// no such time (a field out of range, 31 April, a wider offset).
std::optional<UnixSeconds> instantOf(std::string_view text);

// The form instantOf reads, as usage errors name it.
constexpr const char* kTimeForm = "YYYY-MM-DDTHH:MM[:SS][Z|+HH:MM|-HH:MM]";

// `text` (a time as instantOf reads it) in the form the host writes,
// "2026-12-25T13:09:25+01:00": a text without offset gets the one this
// machine had at that time. Nothing when it is no time.
std::optional<std::string> withUtcOffset(std::string_view text);

// Wall clock texts ("YYYY-MM-DDTHH:MM:SS", no offset) that bound every
// saved_at the host writes, in text order: each one whose instant is at
// or after `instant` is at least earliestWallTextFrom(instant), and each
// one at or before it is less than wallTextBeyond(instant).
std::string earliestWallTextFrom(UnixSeconds instant);
std::string wallTextBeyond(UnixSeconds instant);

}  // namespace standin
