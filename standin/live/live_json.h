// The live view's JSON answers.
//
//   /api/devices            [{"dataId":300,"name":"AHU-1","address":"127.0.0.1:47808",
//                             "state":"online","lastRound":"2026-12-21T09:00:05+01:00",
//                             "lastCause":null,"rounds":12,"failedPasses":0,
//                             "recentPasses":{"completed":97,"of":100},
//                             "points":{"ai3000244":{"name":"Room","units":"degrees-celsius"}}}, ...]
//                           "name" null when the configuration names none; "points"
//                           only the points it labels, each label null where it has none.
//   /api/devices/N          {"device":{...as above},"record":{"time":"...","from":"posted",
//                             "points":[{"object":"binary-input","instance":3000253,
//                             "value":"active"},...]} or null,
//                             "events":[events-file lines, oldest first], or null
//                             when the host writes no events}
//                           A record read back from the history after a
//                           restart has "from":"history" and its "savedAt".
//   /api/devices/N/history  {"dataId":300,"rows":[row, ...],"more":false}
//                           where a row is the line `zevo-host history` prints
//                           for it, and "more" says the range holds rows past
//                           the limit.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "standin/live/live_source.h"

namespace standin {

std::string devicesJson(const std::vector<DeviceStatus>& devices);
std::string deviceJson(const DeviceDetail& detail);
std::string historyJson(std::uint32_t dataId, const std::vector<HistoryRow>& rows, bool more);

}  // namespace standin
