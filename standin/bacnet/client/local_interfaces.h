// This machine's IPv4 interfaces as a Who-Is sees them: which one network
// a broadcast Who-Is goes to. A host may sit on several (an office network
// beside the BACnet one); a Who-Is goes to one of them only, never to all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace standin {

// The directed broadcast address (host byte order) where a Who-Is from a
// socket bound to `boundAddress` goes:
// - with `interfaceName`, that interface's (its address `boundAddress`,
//   when that is not 0.0.0.0);
// - bound to an interface's own address, that interface's;
// - bound to 0.0.0.0, that of the interface of the default route, or of
//   the only interface with a broadcast address where there is no
//   default route.
// Throws std::runtime_error saying which interface lacks one (loopback, a
// /32, a point-to-point link) or why none could be chosen.
std::uint32_t whoIsBroadcast(std::uint32_t boundAddress, const std::optional<std::string>& interfaceName);

// 255.255.255.255 or the directed broadcast address of an interface.
bool isBroadcastAddress(std::uint32_t address);

}  // namespace standin
