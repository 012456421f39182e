/*
 * Queues answers in the order they are added, up to a bound, and reuses the buffers of removed
 * ones to save allocations.
 */
#include "standin/sim/delayed_answers.h"

#include <utility>

namespace sim {

// Copies the bytes, so the caller may reuse its own; returns true when the oldest answer was
// dropped for room.
bool DelayedAnswers::add(SimClock::time_point due, const standin::Ipv4Endpoint& destination, AnswerPort port,
                         bacnet::ConstBytes bytes) {
    const bool full = queue_.size() >= bound_;
    if (full) {
        removeFirst();
        ++dropped_;
    }
    std::vector<std::uint8_t> buffer;
    if (!spareBuffers_.empty()) {
        buffer = std::move(spareBuffers_.back());
        spareBuffers_.pop_back();
    }
    buffer.assign(bytes.data, bytes.data + bytes.size);
    queue_.push_back(DelayedAnswer{due, destination, port, std::move(buffer)});
    return full;
}

void DelayedAnswers::removeFirst() {
    spareBuffers_.push_back(std::move(queue_.front().bytes));
    queue_.pop_front();
}

}  // namespace sim
