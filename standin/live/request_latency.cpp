/*
 * Keeps one duration histogram per route behind a lock; readers get a copy to format at leisure.
 */
#include "standin/live/request_latency.h"

namespace standin {

void RequestLatency::record(const std::string& route, double seconds) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Histogram& histogram = byRoute_[route];
    // No early exit, as buckets are cumulative: 0.003 s raises those from 0.005 up.
    for (std::size_t i = 0; i < kBucketBounds.size(); ++i) {
        if (seconds <= kBucketBounds[i]) {
            ++histogram.atOrBelow[i];
        }
    }
    ++histogram.count;
    histogram.sum += seconds;
}

std::map<std::string, RequestLatency::Histogram> RequestLatency::snapshot() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return byRoute_;
}

}  // namespace standin
