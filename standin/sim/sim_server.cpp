#include "standin/sim/sim_server.h"

#include <boost/asio/buffer.hpp>

namespace sim {

SimServer::SimServer(boost::asio::io_context& io, const boost::asio::ip::udp::endpoint& bind, RequestHandler& handler,
                     RequestLog* log, std::chrono::milliseconds delay, std::ostream& messages)
    : socket_(io, bind),
      otherPortSocket_(io, boost::asio::ip::udp::endpoint(bind.address(), 0)),
      timer_(io),
      handler_(handler),
      log_(log),
      delay_(delay),
      messages_(messages) {}

SimServer::~SimServer() {
    if (delayed_.dropped() != dropsReported_) reportDrops();
}

void SimServer::receive() {
    socket_.async_receive_from(boost::asio::buffer(request_), source_,
                               [this](const boost::system::error_code& error, std::size_t length) {
                                   if (error == boost::asio::error::operation_aborted) return;
                                   // Any other error concerns one datagram only
                                   // (one too long for the buffer, say).
                                   if (!error) handleReceived(length);
                                   receive();
                               });
}

void SimServer::handleReceived(std::size_t length) {
    const HandledDatagram handled =
        handler_.handle(bacnet::ConstBytes{request_.data(), length},
                        bacnet::MutableBytes{answer_.data(), answer_.size()}, SimClock::now() - started_);
    if (handled.read && log_ != nullptr) log_->write(*handled.read, source_);
    if (handled.answerLength == 0) return;
    if (delay_.count() == 0) {
        send(answer_.data(), handled.answerLength, source_, handled.port);
    } else {
        delay(handled.answerLength, handled.port);
    }
}

void SimServer::delay(std::size_t length, AnswerPort port) {
    const bool wasEmpty = delayed_.empty();
    const bool droppedOldest =
        delayed_.add(SimClock::now() + delay_, source_, port, bacnet::ConstBytes{answer_.data(), length});
    // Only the first answer in the queue arms the timer; the later ones are
    // due after it and are sent when their turn comes. A timer armed for an
    // answer since dropped fires early and finds nothing due yet.
    if (wasEmpty) waitForFirstDelayed();
    if (droppedOldest && delayed_.dropped() == nextDropReport_) {
        reportDrops();
        nextDropReport_ *= 10;
    }
}

void SimServer::reportDrops() {
    messages_ << "bacnet-sim: " << delayed_.dropped() << " delayed answer" << (delayed_.dropped() == 1 ? "" : "s")
              << " dropped (more than " << MaxDelayedAnswers << " waiting; the oldest go first)" << std::endl;
    dropsReported_ = delayed_.dropped();
}

void SimServer::waitForFirstDelayed() {
    timer_.expires_at(delayed_.first().due);
    timer_.async_wait([this](const boost::system::error_code& error) {
        if (!error) sendDueAnswers();
    });
}

void SimServer::sendDueAnswers() {
    const SimClock::time_point now = SimClock::now();
    while (!delayed_.empty() && delayed_.first().due <= now) {
        const DelayedAnswer& answer = delayed_.first();
        send(answer.bytes.data(), answer.bytes.size(), answer.destination, answer.port);
        delayed_.removeFirst();
    }
    if (!delayed_.empty()) waitForFirstDelayed();
}

void SimServer::send(const std::uint8_t* bytes, std::size_t length, const boost::asio::ip::udp::endpoint& destination,
                     AnswerPort port) {
    // A client that went away is no reason to stop serving the others.
    boost::system::error_code ignored;
    (port == AnswerPort::Request ? socket_ : otherPortSocket_)
        .send_to(boost::asio::buffer(bytes, length), destination, 0, ignored);
}

}  // namespace sim
