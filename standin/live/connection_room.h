// Descriptors for the live view's connections beside the host's own. The
// host keeps some for itself (a socket per device, the history, its
// outputs); the view asks for its connections on top of those and of what
// is open at its start, raising the soft limit as far as the hard limit
// allows. Where the hard limit leaves less, the view takes what is left,
// and never fewer than kFewestConnections: those share the host's room,
// and should the descriptors run out, a waiting connection gives way
// (http_server.cpp).
#pragma once

#include <sys/resource.h>

#include <cstddef>

namespace standin {

constexpr std::size_t kFewestConnections = 64;

struct ConnectionRoom {
    rlim_t soft = 0;  // the soft limit to set, never lower than it was
    std::size_t connections = 0;
};

// For `wanted` connections beside `reserved` descriptors and `open` ones.
ConnectionRoom planConnectionRoom(std::size_t wanted, std::size_t reserved, rlim_t soft, rlim_t hard,
                                  rlim_t open);

// Raises this process's soft limit by the plan; the connections it makes
// room for.
std::size_t makeConnectionRoom(std::size_t wanted, std::size_t reserved);

}  // namespace standin
