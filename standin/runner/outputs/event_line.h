// The --events file: one JSON line per host service call that decides
// alarms or keeps history (Reset, CheckThreshold, CheckThresholdBool,
// CheckAOReport, DoBatchCheckThreshold and SaveDeviceHistory), with the
// call's name, the device's data id and the call's arguments.
//
//   {"args":{"alarmId":"...",...},"dataId":300,"name":"CheckThreshold"}
//
// JsonCpp writes the keys in sorted order.
#pragma once

#include <string>

#include "standin/host/host_call.h"

namespace standin {

// The line for one call; a call that carries a record (SaveDeviceHistory)
// has its bytes as "hex" among the arguments.
std::string eventJsonLine(const HostCall& call);

}  // namespace standin
