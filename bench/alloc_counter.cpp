// Linked only into benchmark programs: every allocation of the process goes
// through here. The C functions forward to glibc's own entry points, which
// also back the replaced operator new, so each allocation counts once.
#include "bench/alloc_counter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" {
// The replacements below must call these names: a plain malloc call inside the replaced malloc
// would recurse without end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

// Constant-initialized, so it is ready before any static constructor allocates.
std::atomic<std::uint64_t> allocations{0};

void countOne() {
    // Relaxed order is enough because the count guards no other data; the increment is still
    // atomic, so concurrent allocations are not lost.
    allocations.fetch_add(1, std::memory_order_relaxed);
}

void* allocateOrThrow(std::size_t size) {
    countOne();
    // A zero-byte new must still return a non-null pointer, while malloc(0) may return null, which
    // would be mistaken here for exhausted memory.
    void* memory = __libc_malloc(size == 0 ? 1 : size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

void* allocateAlignedOrThrow(std::size_t size, std::align_val_t alignment) {
    countOne();
    // glibc lets free release memalign memory, which is why the aligned deletes below need no
    // release function of their own.
    void* memory = __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

}  // namespace

std::uint64_t bench::heapAllocations() {
    // The total is never reset, so a section's cost is the difference of two readings: 1200 before
    // and 1250 after mean 50 allocations.
    return allocations.load(std::memory_order_relaxed);
}

extern "C" void* malloc(std::size_t size) {
    countOne();
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) {
    countOne();
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* pointer, std::size_t size) {
    // Each call counts as one allocation, even when the block is resized in place.
    countOne();
    return __libc_realloc(pointer, size);
}

void* operator new(std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateAlignedOrThrow(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateAlignedOrThrow(size, alignment);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // Doesn't go through allocateOrThrow, since an exception leaving a noexcept function ends the
    // process; failure is returned as null.
    countOne();
    return __libc_malloc(size == 0 ? 1 : size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    countOne();
    return __libc_malloc(size == 0 ? 1 : size);
}

// Every form of new here takes its memory from glibc's heap, so all the deletes can hand it to
// free, which needs neither size nor alignment.
void operator delete(void* pointer) noexcept {
    std::free(pointer);
}
void operator delete[](void* pointer) noexcept {
    std::free(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
    std::free(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
    std::free(pointer);
}
void operator delete(void* pointer, std::align_val_t) noexcept {
    std::free(pointer);
}
void operator delete[](void* pointer, std::align_val_t) noexcept {
    std::free(pointer);
}
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept {
    std::free(pointer);
}
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept {
    std::free(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
    std::free(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
    std::free(pointer);
}
