/*
 * Checks the given devices against --rounds and prints one warning for each that can never reach
 * it; without --rounds it does nothing.
 */
#include "standin/runner/supervision/rounds_warning.h"

#include <string>

#include "standin/runner/outputs/line_sink.h"

namespace standin {

void warnOfDevicesWithoutRounds(const std::vector<DeviceEntry>& devices, const RunnerOptions& options) {
    if (!options.rounds) {
        return;
    }
    for (const DeviceEntry& device : devices) {
        // A device with a deviceInstance is passed over, because its address may still be found.
        if (!device.config.isMember("address") && !device.deviceInstance) {
            reportProblem(
                LinePriority::warning,
                "data id " + std::to_string(device.dataId) +
                    " has no address and polls nothing: --rounds cannot be reached" +
                    (options.seconds ? "; the run ends after --seconds" : "; the run ends only by a signal"));
        }
    }
}

}  // namespace standin
