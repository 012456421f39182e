// The answers the simulator holds back under --delay-ms, in the order they
// fall due, with a bound: a flood of requests must not grow the process
// without end. Past the bound the oldest answer goes, as a device with a
// full transmit queue would lose it; the drops are counted so that the
// simulator can say so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "standin/bacnet/client/ipv4_endpoint.h"
#include "standin/bacnet/codec/bytes.h"
#include "standin/sim/point_pattern.h"
#include "standin/sim/request_handler.h"

namespace sim {

// Some six megabytes of full-size answers: thousands of clients waiting at
// once, far beyond any test's, and still a small process.
constexpr std::size_t kMaxDelayedAnswers = 4096;

struct DelayedAnswer {
    SimClock::time_point due;
    standin::Ipv4Endpoint destination;
    AnswerPort port = AnswerPort::Request;
    std::vector<std::uint8_t> bytes;
};

class DelayedAnswers {
public:
    explicit DelayedAnswers(std::size_t bound = kMaxDelayedAnswers) : bound_(bound) {}

    // Every answer is delayed alike, so each one added is due last. True
    // when the oldest answer had to go to make room.
    bool add(SimClock::time_point due, const standin::Ipv4Endpoint& destination, AnswerPort port,
             bacnet::ConstBytes bytes);

    bool empty() const { return queue_.empty(); }
    std::size_t size() const { return queue_.size(); }
    const DelayedAnswer& first() const { return queue_.front(); }
    // Takes the first answer out; its buffer is kept for a later one.
    void removeFirst();

    std::uint64_t dropped() const { return dropped_; }

private:
    std::size_t bound_;
    std::deque<DelayedAnswer> queue_;
    // Buffers of answers gone, reused so that a steady stream of delayed
    // answers allocates nothing.
    std::vector<std::vector<std::uint8_t>> spareBuffers_;
    std::uint64_t dropped_ = 0;
};

}  // namespace sim
