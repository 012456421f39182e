#include "tests/bacnet/datagram_responder.h"

#include <array>
#include <chrono>

namespace bacnet::test {

DatagramResponder::DatagramResponder(standin::DatagramTransport& transport, Handler handler)
    : transport_(transport), handler_(std::move(handler)), thread_([this] { receiveUntilStopped(); }) {}

DatagramResponder::~DatagramResponder() {
    stopping_ = true;
    transport_.interrupt(0);
    thread_.join();
}

void DatagramResponder::receiveUntilStopped() {
    std::array<std::uint8_t, 2048> buffer{};
    while (!stopping_) {
        // The interrupt of the destructor ends the wait; the deadline only
        // bounds it should the interrupt come before the wait begins.
        const auto received = transport_.receive(0, MutableBytes{buffer.data(), buffer.size()},
                                                 std::chrono::steady_clock::now() + std::chrono::seconds(1));
        if (received && !stopping_) handler_(received->from, ConstBytes{buffer.data(), received->size});
    }
}

}  // namespace bacnet::test
