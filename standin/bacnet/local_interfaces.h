// This machine's IPv4 interfaces as a Who-Is sees them: where a directed
// broadcast from a socket bound to some address goes.
#pragma once

#include <cstdint>
#include <vector>

namespace standin {

// The directed broadcast address (host byte order) of every interface that
// is up, not loopback and has one: for a socket bound to 0.0.0.0 all of
// them, for one bound to an interface's own address that interface's
// alone. Empty when there is none (a socket bound to loopback).
std::vector<std::uint32_t> directedBroadcasts(std::uint32_t boundAddress);

// 255.255.255.255 or the directed broadcast address of an interface.
bool isBroadcastAddress(std::uint32_t address);

}  // namespace standin
