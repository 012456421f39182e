// Store and forward: the local SQLite history is the outbox, and one thread
// copies its committed rows, in seq order and in batches, to the central
// PostgreSQL table
//
//   history(host TEXT, seq BIGINT, data_id BIGINT, saved_at TIMESTAMPTZ,
//           record BYTEA, PRIMARY KEY (host, seq))
//
// (created when missing). Each batch is one INSERT that skips rows the
// server has, so a batch sent again after a lost answer changes nothing;
// after every (re)connection forwarding resumes from the highest seq the
// server holds for this host, which is how an outage or a restart of the
// host loses nothing and sends nothing twice.
//
// The devices never wait for it: a save commits locally and returns; the
// forwarder reads the history through a connection of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace standin {

struct ForwarderSettings {
    std::string historyPath;
    // A libpq connection URI; printed only through maskedUri.
    std::string uri;
    // The host column of every row this host sends.
    std::string hostName;
    // Rows per INSERT: one round trip carries this many.
    std::size_t batchRows = 500;
    // How often the history is looked at when everything is sent.
    std::chrono::milliseconds idlePause{200};
    // How long after a failure the server is tried again.
    std::chrono::milliseconds retryPause{1000};
};

class HistoryForwarder {
public:
    // Where the outage and recovery lines go (the runner's standard error).
    using Report = std::function<void(const std::string& line)>;

    // Starts forwarding at once; a server that cannot be reached is an
    // outage like any later one.
    HistoryForwarder(ForwarderSettings settings, Report report);
    // Sends what the history holds still when the server is reachable,
    // then stops.
    ~HistoryForwarder();

    HistoryForwarder(const HistoryForwarder&) = delete;
    HistoryForwarder& operator=(const HistoryForwarder&) = delete;

    // Rows the server has taken from this forwarder since it started (a
    // row the server had already is not counted). Any thread may read it.
    std::uint64_t forwardedRows() const { return forwardedRows_.load(std::memory_order_relaxed); }

private:
    class Session;

    void run();
    // Waits `pause`, or less when a stop is asked for.
    void pauseFor(std::chrono::milliseconds pause);
    bool stopRequested();
    void reportOutage(const std::string& reason);
    void reportRecovery(std::int64_t resumeAfter);
    void warnIfServerAhead(std::int64_t serverSeq, std::int64_t localSeq);

    const ForwarderSettings settings_;
    const Report report_;
    std::atomic<std::uint64_t> forwardedRows_{0};

    // Only the forwarder's thread reads and writes these.
    bool inOutage_ = false;
    bool warnedAhead_ = false;
    std::chrono::steady_clock::time_point outageSince_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;  // guarded by mutex_

    std::thread thread_;
};

// The machine's host name, the default of --host-name.
std::string machineHostName();

}  // namespace standin
