// zevo-host discover: what BACnet/IP equipment answers a Who-Is, printed as
// a table, as JSON lines, or as a configuration ready for --config.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "standin/bacnet/who_is_search.h"

namespace standin {

enum class DiscoveryFormat { Table, Json, Config };

struct DiscoveryOptions {
    Ipv4Endpoint bind{0, 0};
    // Nothing: the directed broadcast of the interface bound (every
    // interface's, for 0.0.0.0), port 47808.
    std::optional<Ipv4Endpoint> to;
    double seconds = 3;
    // Only devices of this instance range are asked (and listed).
    std::optional<bacnet::DeviceInstanceRange> range;
    DiscoveryFormat format = DiscoveryFormat::Table;
};

struct DiscoveredDevice {
    FoundDevice found;
    std::optional<std::string> name;
    std::optional<std::string> model;
};

// What the devices found print as, sorted by instance.
std::string discoveryText(const std::vector<DiscoveredDevice>& devices, DiscoveryFormat format);

// Sends the Who-Is, gathers I-Am for the options' seconds, reads each
// device's object-name and model-name and prints them on `out`. Exit
// status 0 when a device was found, 1 when none was. Throws
// std::runtime_error for a socket that cannot be bound, or a bound
// address without a broadcast address and no --to.
int runDiscovery(const DiscoveryOptions& options, std::ostream& out);

}  // namespace standin
