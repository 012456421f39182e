/*
 * Measures how fast an HTTP server on the loopback address answers while other work goes on. A
 * thread of the scraper's own fetches the targets one after another, once a period, and keeps
 * times, failures and sizes per target; stop() ends it and reduces them to figures. The mutex
 * covers only the stop flag: the samples are written without it, and may be read only once the
 * thread is joined.
 */
#include "bench/scale/live_scraper.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <stdexcept>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// One GET over a new connection; the answer, empty when it failed.
std::string get(std::uint16_t port, const std::string& target) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // Asking the server to close the connection marks the end of the answer, so the loop below
        // reads until recv returns 0 and needs no length from the headers.
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\nConnection: close\r\n\r\n";
        // MSG_NOSIGNAL turns a connection the server has already closed into a failed send,
        // instead of a SIGPIPE that would end the process.
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            char buffer[65536];
            for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
                answer.append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
    close(fd);
    return answer;
}

// Takes a copy, so sorting leaves the caller's samples in order. Of 10 values, 0.5 picks index 5
// and 0.99 index 9; the min keeps a fraction of 1 inside the vector.
double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * values.size()))];
}

}  // namespace

// Members are initialised in the order the class declares them, so thread_ must come after
// everything run() uses: the thread may start before the constructor returns.
LiveScraper::LiveScraper(std::uint16_t port, std::vector<std::string> targets,
                         std::chrono::milliseconds period)
    : port_(port),
      targets_(std::move(targets)),
      period_(period),
      millis_(targets_.size()),
      failures_(targets_.size()),
      bytes_(targets_.size()),
      thread_([this] { run(); }) {}

LiveScraper::~LiveScraper() {
    stop();
}

void LiveScraper::run() {
    auto next = Clock::now();
    for (;;) {
        for (std::size_t i = 0; i < targets_.size(); ++i) {
            const auto start = Clock::now();
            const std::string answer = get(port_, targets_[i]);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            // An empty answer from a failed get() lands here too. Its time is left out, so quick
            // refusals do not lower the percentiles.
            if (answer.rfind("HTTP/1.1 200 ", 0) != 0) {
                ++failures_[i];
                continue;
            }
            millis_[i].push_back(ms);
            bytes_[i] = answer.size();
        }
        // Counted from the previous due time, not from now, so the fetches do not drift. After a
        // pass longer than the period the wait returns at once, until the schedule is caught up.
        next += period_;
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_until(lock, next, [this] { return stopping_; })) {
            return;
        }
    }
}

// Can be called again, as the destructor does: the join is skipped the second time. A pass under
// way is finished first, since run() looks at the flag only between passes.
std::vector<LiveScraper::Figures> LiveScraper::stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    std::vector<Figures> figures;
    for (std::size_t i = 0; i < targets_.size(); ++i) {
        Figures f;
        f.target = targets_[i];
        f.requests = millis_[i].size() + failures_[i];
        f.failures = failures_[i];
        f.answerBytes = bytes_[i];
        f.medianMs = percentile(millis_[i], 0.5);
        f.p99Ms = percentile(millis_[i], 0.99);
        f.maxMs = millis_[i].empty() ? 0 : *std::max_element(millis_[i].begin(), millis_[i].end());
        figures.push_back(f);
    }
    return figures;
}

std::uint16_t announcedLiveViewPort(const std::string& messagesPath, std::chrono::milliseconds timeout) {
    const std::regex announced(R"(zevo-host: live view at http://127\.0\.0\.1:(\d+)/)");
    const auto deadline = Clock::now() + timeout;
    do {
        std::ifstream messages(messagesPath);
        for (std::string line; std::getline(messages, line);) {
            std::smatch match;
            // The whole line must match, closing slash included, so a line caught half-written
            // does not yield a port with digits missing; the next try reads the file afresh.
            if (std::regex_match(line, match, announced)) {
                return static_cast<std::uint16_t>(std::stoul(match[1]));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < deadline);
    throw std::runtime_error("the host did not say where its live view is (" + messagesPath + ")");
}

}  // namespace bench
