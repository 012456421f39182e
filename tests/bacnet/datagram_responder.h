// Test equipment's side of a transport: a thread of its own that takes
// every datagram arriving on the transport and hands it to a handler, which
// may answer through any transport it likes.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "standin/bacnet/datagram_transport.h"

namespace bacnet::test {

class DatagramResponder {
public:
    using Handler = std::function<void(const standin::Ipv4Endpoint& from, ConstBytes datagram)>;

    // Starts receiving at once, on the transport's first lane: equipment
    // binds its port with one. `transport` outlives the responder.
    DatagramResponder(standin::DatagramTransport& transport, Handler handler);
    // Stops receiving; the handler is not called again once it returns.
    ~DatagramResponder();

    DatagramResponder(const DatagramResponder&) = delete;
    DatagramResponder& operator=(const DatagramResponder&) = delete;

private:
    void receiveUntilStopped();

    standin::DatagramTransport& transport_;
    const Handler handler_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace bacnet::test
