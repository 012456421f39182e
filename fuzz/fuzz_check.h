// What a harness does when the code under test broke one of its promises:
// say which, then abort, so libFuzzer keeps the input that did it.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzzing {

inline void require(bool holds, const char* promise) {
    if (!holds) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

}  // namespace fuzzing
