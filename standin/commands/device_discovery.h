// zevo-host discover: what BACnet/IP equipment answers a Who-Is, printed as
// a table, as JSON lines, or as a configuration ready for --config.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "standin/bacnet/client/who_is_search.h"
#include "standin/commands/device_texts.h"

namespace standin {

enum class DiscoveryFormat { Table, Json, Config };

struct DiscoveryOptions {
    Ipv4Endpoint bind{0, 0};
    // Nothing: the directed broadcast of one network, port 47808: that of
    // `interfaceName`, else of the interface bound, else (bound to
    // 0.0.0.0) of the default route's interface (local_interfaces.h).
    std::optional<Ipv4Endpoint> to;
    std::optional<std::string> interfaceName;
    double seconds = 3;
    // Only devices of this instance range are asked (and listed).
    std::optional<bacnet::DeviceInstanceRange> range;
    DiscoveryFormat format = DiscoveryFormat::Table;
};

struct DiscoveredDevice {
    FoundDevice found;
    DeviceTexts texts;
};

// What the devices found print as, sorted by instance: the table with its
// header line, JSON lines, or a configuration.
std::string discoveryText(const std::vector<DiscoveredDevice>& devices, DiscoveryFormat format);

// Sends the Who-Is, gathers I-Am for the options' seconds while reading
// each device's object-name and model-name, and prints the devices on
// `out` within the seconds and one read's wait (3 s), texts not read by
// then shown as such. Exit status 0 when a device was found; 1 when none
// was, said on `messages`. Devices that answered through a router are
// told about on `messages` and not listed. Throws std::runtime_error for a
// socket that cannot be bound, or no broadcast address to ask and no --to.
int runDiscovery(const DiscoveryOptions& options, std::ostream& out, std::ostream& messages);

}  // namespace standin
