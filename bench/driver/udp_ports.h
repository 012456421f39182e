// The UDP ports a running process holds: the sockets among its open
// descriptors, looked up by inode in the kernel's table of UDP sockets of
// its network namespace (/proc/PID/net/udp), IPv4 only.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace bench {

// In ascending order, each once; empty for a process that is gone.
std::vector<std::uint16_t> udpPortsOf(pid_t pid);

}  // namespace bench
