// Whether a process's resident size says what it keeps. The address
// sanitizer holds freed blocks in quarantine (up to 256 MiB) before it
// reuses them, so there a bounded queue that churns looks like growth:
// tests of a memory bound check it in the other builds.
#pragma once

namespace test {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentSizeTells = false;
#else
constexpr bool kResidentSizeTells = true;
#endif

}  // namespace test
