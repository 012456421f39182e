#include "standin/os/thread_stack.h"

#include <pthread.h>

#include <cstring>
#include <string>

namespace standin {

// Measured with tools/thread-stacks.sh, the deepest stack of any thread
// but the main one, and the main thread's (the configuration and every
// device's settings read at the start): plain build 20 KiB and 64 KiB,
// AddressSanitizer 44 KiB and 80 KiB. ThreadSanitizer keeps about 770 KiB
// of its own per thread in the thread's TLS, at the top of its stack, and
// its threads reached 788 KiB.
#if defined(__SANITIZE_ADDRESS__)
const std::size_t kDefaultThreadStackKiB = 512;
#elif defined(__SANITIZE_THREAD__)
const std::size_t kDefaultThreadStackKiB = 2048;
#else
const std::size_t kDefaultThreadStackKiB = 128;
#endif

std::optional<std::string> setDefaultThreadStack(std::size_t kib) {
    pthread_attr_t attributes;
    int error = pthread_getattr_default_np(&attributes);
    if (error == 0) {
        error = pthread_attr_setstacksize(&attributes, kib * 1024);
        if (error == 0) {
            error = pthread_setattr_default_np(&attributes);
        }
        pthread_attr_destroy(&attributes);
    }
    if (error != 0) {
        return "cannot give threads a stack of " + std::to_string(kib) + " KiB: " + std::strerror(error);
    }
    return std::nullopt;
}

}  // namespace standin
