// What a point shows when the values file does not fix it: a slow, smooth
// change, so that a demonstration shows live data. Binary inputs toggle every
// few tens of seconds, each at its own pace; analog inputs follow a slow sine
// around a value that suits what they stand for.
#pragma once

#include <chrono>

#include "standin/bacnet/codec/object_id.h"

namespace sim {

using SimClock = std::chrono::steady_clock;

// `point` is an equipment point; `elapsed` is the time since the simulator
// started. A binary input's value is 0 or 1.
double patternValue(bacnet::ObjectId point, SimClock::duration elapsed);

}  // namespace sim
