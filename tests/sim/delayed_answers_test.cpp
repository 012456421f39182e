// The queue of delayed answers keeps at most its bound, losing the oldest
// first, and counts what it lost.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "standin/sim/delayed_answers.h"

namespace sim::test {
namespace {

using namespace std::chrono_literals;

TEST(DelayedAnswers, PastTheBoundTheOldestGoesAndIsCounted) {
    DelayedAnswers queue(3);
    const standin::Ipv4Endpoint client{standin::kLoopbackAddress, 40000};
    const SimClock::time_point start{};
    std::vector<bool> dropped;
    for (std::uint8_t i = 0; i < 5; ++i) {
        const std::uint8_t answer[] = {i, i};
        dropped.push_back(
            queue.add(start + i * 1ms, client, AnswerPort::Request, bacnet::ConstBytes{answer, 2}));
    }
    EXPECT_EQ(dropped, (std::vector<bool>{false, false, false, true, true}));
    EXPECT_EQ(queue.dropped(), 2u);
    std::vector<std::uint8_t> left;
    while (!queue.empty()) {
        EXPECT_EQ(queue.first().due, start + queue.first().bytes[0] * 1ms);
        left.push_back(queue.first().bytes[0]);
        queue.removeFirst();
    }
    EXPECT_EQ(left, (std::vector<std::uint8_t>{2, 3, 4}));
}

}  // namespace
}  // namespace sim::test
