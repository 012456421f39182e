// How long the live view's requests took, per route, as a histogram with
// fixed buckets: what /metrics shows as
// zevo_http_request_duration_seconds.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace standin {

class RequestLatency {
public:
    static constexpr std::array<double, 12> kBucketBounds = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                             0.05,   0.1,   0.25,   0.5,   1.0,  2.5};

    struct Histogram {
        // Requests at or below each bound, cumulative as Prometheus has it.
        std::array<std::uint64_t, kBucketBounds.size()> atOrBelow{};
        std::uint64_t count = 0;
        double sum = 0;
    };

    // `route` is one of the server's fixed route words.
    void record(const std::string& route, double seconds);

    std::map<std::string, Histogram> snapshot() const;

private:
    // The server's thread records and the metrics writer (also on that
    // thread) reads; the lock keeps it right for any other reader.
    mutable std::mutex mutex_;
    std::map<std::string, Histogram> byRoute_;
};

}  // namespace standin
