// Heap allocations made by this process, counted by the replaced global
// operator new and by the C allocation functions (JsonCpp keeps its string
// values in malloc'd memory, so operator new alone would miss them).
#pragma once

#include <cstdint>

namespace bench {

std::uint64_t heapAllocations();

}  // namespace bench
