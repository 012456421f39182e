// Waiting for what a device's own thread does: the condition is checked
// every few milliseconds until it holds or the time is up.
#pragma once

#include <chrono>
#include <thread>

namespace faults {

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace faults
