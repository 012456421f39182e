#include "alarms/ao_report.h"

#include <algorithm>
#include <cmath>

namespace vatu {

ReportSetting* reportSettingFor(ReportSettings& settings, const std::string& fallbackId,
                                const std::string& signalId) {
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

bool periodElapsed(std::uint32_t lastReportTime, float periodMinutes, std::time_t now) {
    if (std::isnan(periodMinutes)) {
        return false;
    }
    // In double, so the clock keeps its whole seconds and a huge or infinite
    // period compares instead of overflowing.
    const double periodSeconds = std::max(0.0, static_cast<double>(periodMinutes) * 60.0);
    const double elapsed =
        static_cast<double>(static_cast<std::int64_t>(now) - static_cast<std::int64_t>(lastReportTime));
    return elapsed > periodSeconds;
}

bool reportDue(const ReportSetting& setting, float value, std::time_t now) {
    const float last = setting.lastReportValue;
    if (setting.absoluteEnabled &&
        (value > last + setting.absoluteThreshold || value < last - setting.absoluteThreshold)) {
        return true;
    }
    if (setting.percentEnabled) {
        // The bounds are worked out in single precision in the host's order
        // (sum or difference with 100, product with the last value, division
        // by 100), on the last value's magnitude: around a negative value
        // the band is mirrored instead of turned inside out, which would
        // make every value report.
        const float magnitude = std::fabs(last);
        const float far = magnitude * (setting.percentThreshold + 100.0f) / 100.0f;
        const float near = magnitude * (100.0f - setting.percentThreshold) / 100.0f;
        const float upper = last < 0.0f ? -near : far;
        const float lower = last < 0.0f ? -far : near;
        if (value > upper || value < lower) {
            return true;
        }
    }
    return setting.periodicEnabled && periodElapsed(setting.lastReportTime, setting.periodMinutes, now);
}

}  // namespace vatu
