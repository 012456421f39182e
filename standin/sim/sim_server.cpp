/*
 * Answers UDP requests for a simulated device, driven by asio completion handlers. A receive loop
 * per listening socket passes the datagram to the request handler, which writes any answer into
 * one buffer shared by the loops. That answer is sent at once when no delay is set; otherwise it
 * is queued, and a single timer sends it when due. The shared buffer and queue have no lock, so
 * the handlers must not run concurrently. The server is constructed first, then start() is called
 * once, then the io_context runs.
 */
#include "standin/sim/sim_server.h"

#include <boost/asio/buffer.hpp>
#include <utility>

#include "standin/sim/asio_endpoint.h"
#include "standin/sim/broadcast_address.h"

namespace sim {

SimServer::SimServer(boost::asio::io_context& io, const standin::Ipv4Endpoint& bind, RequestHandler& handler,
                     RequestLog* log, std::chrono::milliseconds delay, std::ostream& messages)
    : SimServer(io, udpEndpoint(bind), handler, log, delay, messages) {}

// The second socket takes the same address with port 0, so the system picks a free port that
// differs from the listener's.
SimServer::SimServer(boost::asio::io_context& io, const boost::asio::ip::udp::endpoint& bind,
                     RequestHandler& handler, RequestLog* log, std::chrono::milliseconds delay,
                     std::ostream& messages)
    : listener_(boost::asio::ip::udp::socket(io, bind)),
      otherPortSocket_(io, boost::asio::ip::udp::endpoint(bind.address(), 0)),
      timer_(io),
      handler_(handler),
      log_(log),
      delay_(delay),
      messages_(messages) {
    if (!bind.address().is_v4() || bind.address().is_unspecified()) {
        return;
    }
    const auto broadcast = directedBroadcastOf(bind.address().to_v4());
    if (!broadcast) {
        return;
    }
    // Shared, so that two simulators on one network and port (at two
    // addresses) both hear its broadcasts, as two devices would.
    const boost::asio::ip::udp::endpoint broadcastEndpoint(*broadcast,
                                                           listener_.socket.local_endpoint().port());
    // Opened unbound, because address reuse must be set before bind() to have an effect. A failed
    // bind is reported through the error code, so it doesn't end construction as a failed bind of
    // the main socket does.
    boost::asio::ip::udp::socket socket(io, boost::asio::ip::udp::v4());
    socket.set_option(boost::asio::socket_base::reuse_address(true));
    boost::system::error_code error;
    socket.bind(broadcastEndpoint, error);
    if (error) {
        // The simulator still serves its own address; only the network's
        // broadcasts go unheard.
        messages_ << "bacnet-sim: cannot hear the broadcasts to " << broadcastEndpoint << ": "
                  << error.message() << "; answering what is sent to " << listener_.socket.local_endpoint()
                  << " only" << std::endl;
        return;
    }
    broadcastListener_.emplace(std::move(socket));
}

// A second call would put two receives on one listener, both writing to the same buffer and
// source.
void SimServer::start() {
    receive(listener_);
    if (broadcastListener_) {
        receive(*broadcastListener_);
    }
}

// With 25 drops, lines were written at 1 and 10, so the last reported count is 10 and this writes
// a final line with 25.
SimServer::~SimServer() {
    if (delayed_.dropped() != dropsReported_) {
        reportDrops();
    }
}

standin::Ipv4Endpoint SimServer::localEndpoint() const {
    return ipv4EndpointOf(listener_.socket.local_endpoint());
}

void SimServer::receive(Listener& listener) {
    listener.socket.async_receive_from(
        boost::asio::buffer(listener.request), listener.source,
        [this, &listener](const boost::system::error_code& error, std::size_t length) {
            // Closing the socket ends the pending receive this way. The server may already be
            // gone, so nothing of it is touched here.
            if (error == boost::asio::error::operation_aborted) {
                return;
            }
            // Any other error concerns one datagram only
            // (one too long for the buffer, say).
            if (!error) {
                handleReceived(listener, length);
            }
            // Rearmed only after the datagram is handled, so the next one can't overwrite the
            // request or its source while they are in use.
            receive(listener);
        });
}

void SimServer::handleReceived(const Listener& listener, std::size_t length) {
    const HandledDatagram handled =
        handler_.handle(bacnet::ConstBytes{listener.request.data(), length},
                        bacnet::MutableBytes{answer_.data(), answer_.size()}, SimClock::now() - started_);
    const standin::Ipv4Endpoint source = ipv4EndpointOf(listener.source);
    // Logged before the length check, so a request that gets no answer still appears in the log.
    if (handled.read && log_ != nullptr) {
        log_->write(*handled.read, source);
    }
    if (handled.answerLength == 0) {
        return;
    }
    if (delay_.count() == 0) {
        send(answer_.data(), handled.answerLength, source, handled.port);
    } else {
        delay(handled.answerLength, handled.port, source);
    }
}

void SimServer::delay(std::size_t length, AnswerPort port, const standin::Ipv4Endpoint& destination) {
    // Taken before add(), after which the queue is no longer empty.
    const bool wasEmpty = delayed_.empty();
    const bool droppedOldest =
        delayed_.add(SimClock::now() + delay_, destination, port, bacnet::ConstBytes{answer_.data(), length});
    // Only the first answer in the queue arms the timer; the later ones are
    // due after it and are sent when their turn comes. A timer armed for an
    // answer since dropped fires early and finds nothing due yet.
    if (wasEmpty) {
        waitForFirstDelayed();
    }
    if (droppedOldest && delayed_.dropped() == nextDropReport_) {
        reportDrops();
        nextDropReport_ *= 10;
    }
}

void SimServer::reportDrops() {
    messages_ << "bacnet-sim: " << delayed_.dropped() << " delayed answer"
              << (delayed_.dropped() == 1 ? "" : "s") << " dropped (more than " << kMaxDelayedAnswers
              << " waiting; the oldest go first)" << std::endl;
    dropsReported_ = delayed_.dropped();
}

void SimServer::waitForFirstDelayed() {
    timer_.expires_at(delayed_.first().due);
    timer_.async_wait([this](const boost::system::error_code& error) {
        if (!error) {
            sendDueAnswers();
        }
    });
}

void SimServer::sendDueAnswers() {
    const SimClock::time_point now = SimClock::now();
    // The time is read once; an answer falling due during the loop is left to the rearmed timer,
    // which then fires at once.
    while (!delayed_.empty() && delayed_.first().due <= now) {
        const DelayedAnswer& answer = delayed_.first();
        send(answer.bytes.data(), answer.bytes.size(), answer.destination, answer.port);
        // Removed only after the send, which still reads the entry's bytes and destination.
        delayed_.removeFirst();
    }
    if (!delayed_.empty()) {
        waitForFirstDelayed();
    }
}

// The send is synchronous, so the bytes need to last only for this call and the shared answer
// buffer can be reused afterwards.
void SimServer::send(const std::uint8_t* bytes, std::size_t length, const standin::Ipv4Endpoint& destination,
                     AnswerPort port) {
    // A client that went away is no reason to stop serving the others.
    boost::system::error_code ignored;
    (port == AnswerPort::Request ? listener_.socket : otherPortSocket_)
        .send_to(boost::asio::buffer(bytes, length), udpEndpoint(destination), 0, ignored);
}

}  // namespace sim
