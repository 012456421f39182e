/*
 * Takes SIGINT and SIGTERM on a thread of its own, which runs the callback on the first and
 * swallows later ones. Threads inherit the blocked mask only if started afterwards, so this object
 * must be built before them.
 */
#include "standin/runner/stop_signals.h"

#include <pthread.h>

#include <csignal>

#include "standin/runner/line_sink.h"

namespace standin {
namespace {

sigset_t stopSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

StopSignals::StopSignals(std::function<void()> onStop) : onStop_(std::move(onStop))
{
    const sigset_t set = stopSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    watcher_ = std::thread([this] { watch(); });
}

StopSignals::~StopSignals()
{
    // The watcher sleeps in sigwait; a signal aimed at it alone wakes it to
    // see that it is done.
    closing_ = true;
    pthread_kill(watcher_.native_handle(), SIGTERM);
    watcher_.join();
}

void StopSignals::watch()
{
    const sigset_t set = stopSignalSet();
    bool stopping = false;
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0) {
            continue;
        }
        // Tested before `stopping`: otherwise, after a real stop signal, the destructor's wake-up
        // would be swallowed and its join would never return.
        if (closing_) {
            return;
        }
        if (stopping) {
            continue;
        }
        stopping = true;
        reportProblem(std::string("signal ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") +
                      ": stopping the devices");
        // Runs on the watcher's thread as ordinary code, free of a signal handler's limits.
        onStop_();
    }
}

}  // namespace standin
