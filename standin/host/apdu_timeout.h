// How long one confirmed request of a device waits for its answer. A stop
// of a device waits out at most one such wait, so it is bounded: a minute
// is generous for one request on any BACnet/IP network.
#pragma once

#include <cstdint>

namespace standin {

constexpr std::uint32_t kDefaultApduTimeoutMs = 3000;
constexpr std::uint32_t kMaxApduTimeoutMs = 60000;

// Whether a configured "apduTimeoutMs" is one the host takes.
constexpr bool isApduTimeoutMs(std::uint64_t milliseconds) {
    return milliseconds >= 1 && milliseconds <= kMaxApduTimeoutMs;
}

}  // namespace standin
