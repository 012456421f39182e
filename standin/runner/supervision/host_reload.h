// SIGHUP's second half (the first reopens the files written): the host
// reads its configuration file again and makes its devices match it. It
// runs on the runner's main thread, between its waits for the end, so a
// reload asked for during the start waits until every device has started,
// and one asked for during a stop is never done.
//
// A file that does not load is told as at the start ("FILE:LINE:COLUMN:
// what is wrong") and changes nothing. Otherwise the devices whose entry
// is gone or changed are destroyed together, then the changed and the new
// ones are created and started; the rest run on untouched. Each device
// done is one line ("reload: added data id 303"), or "reload: unchanged"
// for none; what cannot change while running is told as a warning
// (config_change.h).
#pragma once

#include <string>

#include "standin/runner/config/command_line.h"
#include "standin/runner/config/host_config.h"
#include "standin/runner/supervision/device_fleet.h"

namespace standin {

class HostReload {
public:
    // `running`: the configuration the host started with; `options`: the
    // command line with its keys (config_options.h).
    HostReload(const RunnerOptions& commandLine, const RunnerOptions& options, HostConfig running,
               DeviceFleet& fleet);

    void reload();

private:
    const RunnerOptions& commandLine_;
    const RunnerOptions& options_;
    HostConfig running_;
    DeviceFleet& fleet_;
};

}  // namespace standin
