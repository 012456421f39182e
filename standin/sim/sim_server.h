// The simulator's UDP socket: each datagram received goes through the
// request handler, and its answer goes back to the address and port it came
// from, at once or after the scripted delay. A second socket on another port
// only sends, the answers of the other-port fault. Delayed answers wait in a
// bounded queue behind one timer, so a slow answer never holds up the
// requests after it; drops past the bound are reported on `messages`.
// Bound to an interface's own address, a third socket on that network's
// broadcast address hears its broadcast Who-Is (bound to 0.0.0.0, the one
// socket hears them all); its requests are answered from the first. An
// address whose network has no broadcast address (a /32) has no third
// socket, and one that cannot be bound is said on `messages`.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "standin/bacnet/client/ipv4_endpoint.h"
#include "standin/sim/delayed_answers.h"
#include "standin/sim/request_handler.h"
#include "standin/sim/request_log.h"

namespace sim {

class SimServer {
public:
    // Binds at once, so that a bad address is reported before anything runs;
    // throws boost::system::system_error. `log` may be null.
    SimServer(boost::asio::io_context& io, const standin::Ipv4Endpoint& bind, RequestHandler& handler,
              RequestLog* log, std::chrono::milliseconds delay, std::ostream& messages);
    // Says how many delayed answers were dropped, if any went unreported.
    ~SimServer();

    // With port 0 bound, the port the system chose.
    standin::Ipv4Endpoint localEndpoint() const;

    // Starts receiving; the io_context's run() does the work.
    void start();

private:
    SimServer(boost::asio::io_context& io, const boost::asio::ip::udp::endpoint& bind,
              RequestHandler& handler, RequestLog* log, std::chrono::milliseconds delay,
              std::ostream& messages);

    // A socket requests come in on, with the datagram it last received.
    struct Listener {
        explicit Listener(boost::asio::ip::udp::socket s) : socket(std::move(s)) {}
        boost::asio::ip::udp::socket socket;
        std::array<std::uint8_t, kMaxDatagramOctets> request{};
        boost::asio::ip::udp::endpoint source;
    };

    void receive(Listener& listener);
    void handleReceived(const Listener& listener, std::size_t length);
    void delay(std::size_t length, AnswerPort port, const standin::Ipv4Endpoint& destination);
    void waitForFirstDelayed();
    void sendDueAnswers();
    void reportDrops();
    void send(const std::uint8_t* bytes, std::size_t length, const standin::Ipv4Endpoint& destination,
              AnswerPort port);

    Listener listener_;
    std::optional<Listener> broadcastListener_;
    boost::asio::ip::udp::socket otherPortSocket_;
    boost::asio::steady_timer timer_;
    RequestHandler& handler_;
    RequestLog* log_;
    std::chrono::milliseconds delay_;
    std::ostream& messages_;
    SimClock::time_point started_ = SimClock::now();

    std::array<std::uint8_t, kMaxDatagramOctets> answer_{};
    DelayedAnswers delayed_;
    // Drops are reported at 1, 10, 100, ... and at the end, so that a
    // long flood writes a handful of lines, not one per drop.
    std::uint64_t nextDropReport_ = 1;
    std::uint64_t dropsReported_ = 0;
};

}  // namespace sim
