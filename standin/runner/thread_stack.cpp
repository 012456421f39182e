#include "standin/runner/thread_stack.h"

#include <pthread.h>

#include <cstring>
#include <string>

#include "standin/runner/line_sink.h"

namespace standin {

// Measured with tools/thread-stacks.sh: the plain build's deepest thread
// reaches 20 KiB, the main thread (the configuration and every device's
// settings read) 60 KiB. AddressSanitizer's red zones and ThreadSanitizer's
// own frames make the same paths deeper.
#if defined(__SANITIZE_ADDRESS__)
const std::size_t kDefaultThreadStackKiB = 1024;
#elif defined(__SANITIZE_THREAD__)
const std::size_t kDefaultThreadStackKiB = 1024;
#else
const std::size_t kDefaultThreadStackKiB = 128;
#endif

bool setDefaultThreadStack(std::size_t kib) {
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
        reportProblem("cannot give threads a stack of " + std::to_string(kib) +
                      " KiB: " + std::strerror(error));
        return false;
    }
    return true;
}

}  // namespace standin
