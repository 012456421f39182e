// One run of the stand-in host: load the plug-in, create and initialise
// the configured devices, let them poll until the run ends, stop them.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "standin/bacnet/client/ipv4_endpoint.h"
#include "standin/host/bacnet_session.h"
#include "standin/runner/config/command_line.h"
#include "standin/runner/supervision/round_tracker.h"

namespace standin {

// Makes the host's BACnet/IP client with its socket bound to `bind`.
using BacnetClientFactory = std::function<std::shared_ptr<BacnetClient>(const Ipv4Endpoint& bind)>;

// The exit status: 0 when every configured device completed the rounds
// asked for (at least one when none were asked for), 1 otherwise. Throws
// ConfigError and PluginError for a configuration or plug-in that cannot
// be used, other exceptions for a start that failed.
int runHost(const RunnerOptions& options, RoundTracker& rounds, const BacnetClientFactory& makeBacnetClient);

}  // namespace standin
