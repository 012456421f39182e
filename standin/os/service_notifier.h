// What the host tells its service manager about its state, through
// systemd's notification socket (NOTIFY_SOCKET, sd_notify): ready once its
// devices are created, reloading while it re-reads its configuration,
// stopping once a stop has begun, and a status line for `systemctl
// status`. Without NOTIFY_SOCKET, as in a run by hand or under a unit of
// another type, every call does nothing.
//
// One notifier serves the whole process, as the socket does: the stop
// signals' thread and the run's own thread tell it their parts.
#pragma once

#include <chrono>
#include <mutex>
#include <string>

namespace standin {

class ServiceNotifier {
public:
    // Once stopping() was told, only stopping() sends anything: a stop
    // during the start ends the start, it does not complete it, and the
    // status shows the stop.

    // READY=1 with the status: the start is over, or a reload is.
    void ready(const std::string& status);

    // RELOADING=1 with the status, until ready() ends the reload.
    void reloading(const std::string& status);

    // STOPPING=1 with the status the first time; after it, the status
    // alone, so that each step of the stop can show.
    void stopping(const std::string& status);

    // The status line alone.
    void status(const std::string& status);

    // A start that waits longer than the service manager's start time-out
    // allows (a long discovery wait) asks for `longer` from now.
    void extendStart(std::chrono::microseconds longer);

private:
    void sendUnlessStopping(const std::string& message);
    // Under mutex_.
    void send(const std::string& message);

    // Held while a message goes out, so that a READY=1 checked before a
    // stop began cannot follow its STOPPING=1.
    std::mutex mutex_;
    bool stopping_ = false;
};

// The process's notifier.
ServiceNotifier& serviceNotifier();

}  // namespace standin
