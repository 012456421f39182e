#include "standin/os/signalled_stop.h"

namespace standin {

// The signal is the stop itself, with nothing to tell: the caller ends
// as it ends without one.
SignalledStop::SignalledStop() : signals_([this](const std::string&) { request(); }) {}

bool SignalledStop::waitFor(std::chrono::milliseconds pause) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, pause, [this] { return stopped_; });
}

void SignalledStop::request() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}

}  // namespace standin
