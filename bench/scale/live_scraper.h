// A scraper of the host's live view, as a Prometheus server and a watching
// page would be: every period, one GET of each target over a fresh
// loopback connection, each timed from connect to the answer's last byte.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

class LiveScraper {
public:
    struct Figures {
        std::string target;
        std::size_t requests = 0;
        std::size_t failures = 0;
        std::size_t answerBytes = 0;  // of the last answer
        double medianMs = 0;
        double p99Ms = 0;
        double maxMs = 0;
    };

    LiveScraper(std::uint16_t port, std::vector<std::string> targets, std::chrono::milliseconds period);
    ~LiveScraper();

    // Ends the scraping; the figures of each target.
    std::vector<Figures> stop();

private:
    void run();

    const std::uint16_t port_;
    const std::vector<std::string> targets_;
    const std::chrono::milliseconds period_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;                    // guarded by mutex_
    std::vector<std::vector<double>> millis_;  // per target, scraper thread only until joined
    std::vector<std::size_t> failures_;        // likewise
    std::vector<std::size_t> bytes_;           // likewise
    std::thread thread_;
};

// The port of the live view a host announced in its messages file
// ("zevo-host: live view at http://127.0.0.1:PORT/"), waited for up to
// `timeout`. Throws std::runtime_error when it does not come.
std::uint16_t announcedLiveViewPort(const std::string& messagesPath, std::chrono::milliseconds timeout);

}  // namespace bench
