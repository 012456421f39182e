#include "alarms/ao_report.h"

#include <algorithm>
#include <cmath>

namespace vatu {

ReportSetting* reportSettingFor(ReportSettings& settings, const std::string& fallbackId,
                                const std::string& signalId)
{
    const auto own = settings.find(signalId);
    if (own != settings.end()) {
        return &own->second;
    }
    const auto fallback = settings.find(fallbackId);
    if (fallback == settings.end()) {
        return nullptr;
    }
    return &settings.emplace(signalId, fallback->second).first->second;
}

bool periodElapsed(std::uint32_t lastReportTime, float periodMinutes, std::time_t now)
{
    if (std::isnan(periodMinutes)) {
        return false;
    }
    // In double, so the clock keeps its whole seconds and a huge or infinite
    // period compares instead of overflowing.
    const double periodSeconds = std::max(0.0, static_cast<double>(periodMinutes) * 60.0);
    const double elapsed = static_cast<double>(static_cast<std::int64_t>(now) -
                                               static_cast<std::int64_t>(lastReportTime));
    return elapsed > periodSeconds;
}

bool reportDue(const ReportSetting& setting, float value, std::time_t now)
{
    const float last = setting.lastReportValue;
    if (setting.absoluteEnabled && (value > last + setting.absoluteThreshold ||
                                    value < last - setting.absoluteThreshold)) {
        return true;
    }
    if (setting.percentEnabled) {
        // The band is a share of the last value's size, so it keeps its
        // width around a negative value too.
        const float band = std::fabs(last) * setting.percentThreshold / 100.0f;
        if (value > last + band || value < last - band) {
            return true;
        }
    }
    return setting.periodicEnabled && periodElapsed(setting.lastReportTime, setting.periodMinutes, now);
}

}  // namespace vatu
