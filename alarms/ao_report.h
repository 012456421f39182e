// When an analogue signal is reported to the host again: after a change of
// an absolute amount, after a change of a percentage, or after a period.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <string>

#include "host/ZevoVDevice.h"

namespace vatu {

using ReportSetting = ZevoVDevice::BAOSetting;
using ReportSettings = std::map<std::string, ReportSetting>;

// The report setting of `signalId`. A signal without one of its own gets a
// copy of the fallback's, report state included, and keeps it from then on;
// null when neither has a setting, and then nothing is added.
ReportSetting* reportSettingFor(ReportSettings& settings, const std::string& fallbackId,
                                const std::string& signalId);

// Whether any enabled criterion of `setting` calls for a report of `value`
// at time `now` (seconds since the epoch). Bounds are strict, and a NaN
// value meets no change criterion.
bool reportDue(const ReportSetting& setting, float value, std::time_t now);

// Whether more than `periodMinutes` have passed from `lastReportTime` to
// `now`, counted in whole seconds. A negative period counts as none; a NaN
// period never passes, nor does one beyond the clock's range.
bool periodElapsed(std::uint32_t lastReportTime, float periodMinutes, std::time_t now);

}  // namespace vatu
