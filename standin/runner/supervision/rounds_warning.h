// A device without address polls nothing, so it can never complete the
// rounds asked for: said when it is created (at the start or by a reload),
// rather than leaving the user waiting.
#pragma once

#include <vector>

#include "standin/runner/config/command_line.h"
#include "standin/runner/config/host_config.h"

namespace standin {

void warnOfDevicesWithoutRounds(const std::vector<DeviceEntry>& devices, const RunnerOptions& options);

}  // namespace standin
