// Analogue change reports of the mode-1 pass.
#pragma once

#include <ctime>

#include "alarms/ao_report.h"

template <typename Data_t, typename Base, int TypeId>
bool UniDataDevice<Data_t, Base, TypeId>::CheckAOReport(const std::string& fallbackId,
                                                        const std::string& signalId, float value)
{
    vatu::ReportSetting* setting = vatu::reportSettingFor(this->baoSettings_, fallbackId, signalId);
    if (setting == nullptr || !vatu::reportDue(*setting, value, std::time(nullptr))) {
        return false;
    }
    setting->lastReportValue = value;
    setting->lastReportTime = static_cast<std::uint32_t>(std::time(nullptr));
    ZevoVDevice::CheckAOReport(signalId, value);
    return true;
}
