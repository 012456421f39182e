// The stack size of the host's threads, set once at the start.
//
// A thread reserves its whole stack of the address space when it starts.
// With the C library's default, the 8 MiB of the stack limit, a 32-bit host
// runs out of address space after about 500 threads, one per device. The
// threads that the plug-in starts (std::thread, boost::thread, which ask
// for no size of their own) take the process's default, so the host sets
// that default before any device starts; a real host must do the same
// before it creates its devices. The default size is the deepest stack
// measured of a device's pass, round and settings read, and of the host's
// own threads, with a wide margin (tools/thread-stacks.sh measures it);
// the sanitizers' builds need more.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace standin {

extern const std::size_t kDefaultThreadStackKiB;
// Below the smallest, the measured paths come too close to the guard page;
// the largest is far beyond any need and keeps the size in range of a
// 32-bit size_t.
constexpr std::size_t kMinThreadStackKiB = 64;
constexpr std::size_t kMaxThreadStackKiB = 1024 * 1024;

// Makes `kib` KiB the stack of every thread started from now on without a
// size of its own. When the system refuses it: why, as a message,
// "cannot give threads a stack of 64 KiB: Invalid argument".
std::optional<std::string> setDefaultThreadStack(std::size_t kib);

}  // namespace standin
