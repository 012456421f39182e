#include "standin/os/stop_signals.h"

#include <pthread.h>

#include <csignal>

namespace standin {
namespace {

// SIGHUP only when something is to be done on it: elsewhere it keeps its
// usual meaning (a closed terminal ends the program).
sigset_t signalSet(bool hangUp) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    if (hangUp) {
        sigaddset(&set, SIGHUP);
    }
    return set;
}

}  // namespace

StopSignals::StopSignals(std::function<void(const std::string& signal)> onStop,
                         std::function<void()> onHangUp)
    : onStop_(std::move(onStop)),
      onHangUp_(std::move(onHangUp)),
      signals_(signalSet(static_cast<bool>(onHangUp_))) {
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    watcher_ = std::thread([this] { watch(); });
}

StopSignals::~StopSignals() {
    // The watcher sleeps in sigwait; a signal aimed at it alone wakes it to
    // see that it is done.
    closing_ = true;
    pthread_kill(watcher_.native_handle(), SIGTERM);
    watcher_.join();
}

void StopSignals::watch() {
    bool stopping = false;
    for (;;) {
        int signal = 0;
        if (sigwait(&signals_, &signal) != 0) {
            continue;
        }
        if (closing_) {
            return;
        }
        if (signal == SIGHUP) {
            onHangUp_();
            continue;
        }
        if (stopping) {
            continue;
        }
        stopping = true;
        onStop_(signal == SIGINT ? "SIGINT" : "SIGTERM");
    }
}

}  // namespace standin
