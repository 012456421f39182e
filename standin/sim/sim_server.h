// The simulator's UDP socket: each datagram received goes through the
// request handler, and its answer goes back to the address and port it came
// from, at once or after the scripted delay. A second socket on another port
// only sends, the answers of the other-port fault. Delayed answers wait in a
// bounded queue behind one timer, so a slow answer never holds up the
// requests after it; drops past the bound are reported on `messages`.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <ostream>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "standin/sim/delayed_answers.h"
#include "standin/sim/request_handler.h"
#include "standin/sim/request_log.h"

namespace sim {

class SimServer {
public:
    // Binds at once, so that a bad address is reported before anything runs;
    // throws boost::system::system_error. `log` may be null.
    SimServer(boost::asio::io_context& io, const boost::asio::ip::udp::endpoint& bind, RequestHandler& handler,
              RequestLog* log, std::chrono::milliseconds delay, std::ostream& messages);
    // Says how many delayed answers were dropped, if any went unreported.
    ~SimServer();

    // With port 0 bound, the port the system chose.
    boost::asio::ip::udp::endpoint localEndpoint() const { return socket_.local_endpoint(); }

    // Starts receiving; the io_context's run() does the work.
    void start() { receive(); }

private:
    void receive();
    void handleReceived(std::size_t length);
    void delay(std::size_t length, AnswerPort port);
    void waitForFirstDelayed();
    void sendDueAnswers();
    void reportDrops();
    void send(const std::uint8_t* bytes, std::size_t length, const boost::asio::ip::udp::endpoint& destination,
              AnswerPort port);

    boost::asio::ip::udp::socket socket_;
    boost::asio::ip::udp::socket otherPortSocket_;
    boost::asio::steady_timer timer_;
    RequestHandler& handler_;
    RequestLog* log_;
    std::chrono::milliseconds delay_;
    std::ostream& messages_;
    SimClock::time_point started_ = SimClock::now();

    std::array<std::uint8_t, MaxDatagramOctets> request_{};
    std::array<std::uint8_t, MaxDatagramOctets> answer_{};
    boost::asio::ip::udp::endpoint source_;
    DelayedAnswers delayed_;
    // Drops are reported at 1, 10, 100, ... and at the end, so that a
    // long flood writes a handful of lines, not one per drop.
    std::uint64_t nextDropReport_ = 1;
    std::uint64_t dropsReported_ = 0;
};

}  // namespace sim
