// The --events file: one JSON line per host service call that decides
// alarms or keeps history, with the call's name, the device's data id and
// the call's arguments.
//
//   {"args":{"alarmId":"...",...},"dataId":300,"name":"CheckThreshold"}
//
// JsonCpp writes the keys in sorted order.
#pragma once

#include <set>
#include <string>

#include "standin/host/host_observer.h"

namespace standin {

// Reset, CheckThreshold, CheckThresholdBool, CheckAOReport,
// DoBatchCheckThreshold and SaveDeviceHistory.
bool isEventService(const std::string& service);

// The line for one call; a call that carries a record (SaveDeviceHistory)
// has its bytes as "hex" among the arguments.
std::string eventJsonLine(const HostCall& call);

}  // namespace standin
