// The simulator's request handler with the equipment and faults it serves,
// as the simulator puts them together, for tests that hand it datagrams.
#pragma once

#include <utility>

#include "standin/sim/request_handler.h"
#include "tests/sim/sim_wire.h"

namespace sim::test {

constexpr std::uint32_t kDevice = 389001;

// Analog input 3000244 at 23.5, binary inputs 3000253 active and 3000254
// inactive; the other points follow their pattern.
inline PointValues fixedValues() {
    PointValues values;
    values.set({OBJECT_ANALOG_INPUT, 3000244}, 23.5);
    values.set({OBJECT_BINARY_INPUT, 3000253}, 1);
    values.set({OBJECT_BINARY_INPUT, 3000254}, 0);
    return values;
}

struct SimUnderTest {
    explicit SimUnderTest(FaultSettings settings = {}) : faults(std::move(settings), 7) {}

    HandledDatagram handle(const Bytes& datagram, SimClock::duration elapsed = {}) {
        answer.assign(kMaxDatagramOctets, 0);
        const HandledDatagram handled =
            handler.handle(bacnet::ConstBytes{datagram.data(), datagram.size()},
                           bacnet::MutableBytes{answer.data(), answer.size()}, elapsed);
        answer.resize(handled.answerLength);
        return handled;
    }
    Answer answerTo(const Bytes& datagram, SimClock::duration elapsed = {}) {
        handle(datagram, elapsed);
        return decodeAnswer(answer);
    }

    EquipmentModel model{kDevice, fixedValues()};
    FaultPolicy faults;
    RequestHandler handler{model, faults};
    Bytes answer;
};

}  // namespace sim::test
