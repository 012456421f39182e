#include "standin/os/service_notifier.h"

#include <systemd/sd-daemon.h>
#include <time.h>

#include <cstdint>

namespace standin {
namespace {

// A status is one line of the message: a newline in it would start
// another assignment.
std::string statusLine(const std::string& status) {
    std::string line = "STATUS=";
    for (const char c : status) {
        line += c == '\n' ? ' ' : c;
    }
    return line;
}

// systemd orders a reload by this stamp, of CLOCK_MONOTONIC in microseconds.
std::string monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t micros =
        static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
    return "MONOTONIC_USEC=" + std::to_string(micros);
}

}  // namespace

void ServiceNotifier::ready(const std::string& status) {
    sendUnlessStopping("READY=1\n" + statusLine(status));
}

void ServiceNotifier::reloading(const std::string& status) {
    sendUnlessStopping("RELOADING=1\n" + monotonicNow() + "\n" + statusLine(status));
}

void ServiceNotifier::stopping(const std::string& status) {
    const std::lock_guard<std::mutex> lock(mutex_);
    send(stopping_ ? statusLine(status) : "STOPPING=1\n" + statusLine(status));
    stopping_ = true;
}

void ServiceNotifier::status(const std::string& status) {
    sendUnlessStopping(statusLine(status));
}

void ServiceNotifier::extendStart(std::chrono::microseconds longer) {
    sendUnlessStopping("EXTEND_TIMEOUT_USEC=" + std::to_string(longer.count()));
}

void ServiceNotifier::sendUnlessStopping(const std::string& message) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!stopping_) {
        send(message);
    }
}

void ServiceNotifier::send(const std::string& message) {
    // NOTIFY_SOCKET stays set (0: not unset), for every later message. A
    // message the manager did not take changes nothing in the run.
    sd_notify(0, message.c_str());
}

ServiceNotifier& serviceNotifier() {
    static ServiceNotifier notifier;
    return notifier;
}

}  // namespace standin
