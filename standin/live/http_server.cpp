#include "standin/live/http_server.h"

#include <array>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "standin/live/connection_book.h"
#include "standin/live/request_gate.h"

namespace standin {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

using Clock = std::chrono::steady_clock;

HttpReply refusal(unsigned status) {
    HttpReply reply;
    reply.status = status;
    reply.contentType = "text/plain; charset=utf-8";
    reply.body =
        std::to_string(status) + " " + std::string(http::obsolete_reason(http::int_to_status(status))) + "\n";
    if (status == 421) {
        reply.body += "The Host of the request is not a name this server answers to.\n";
    }
    if (status == 405) {
        reply.headers.emplace_back("Allow", "GET, HEAD");
    }
    reply.route = "refused";
    return reply;
}

// Headers every answer carries: the page may load only from this server,
// be framed by nobody, and is never taken for another type than it says.
// Inline styles are let through: the chart library positions its parts
// with style attributes. Scripts stay this server's files only.
void addCommonHeaders(http::response_header<>& header, const HttpReply& reply) {
    header.set(http::field::server, "zevo-host");
    header.set(http::field::content_type, reply.contentType);
    header.set(http::field::cache_control, "no-store");
    header.set("X-Content-Type-Options", "nosniff");
    header.set(
        "Content-Security-Policy",
        "default-src 'self'; style-src 'self' 'unsafe-inline'; frame-ancestors 'none'; base-uri 'none'; "
        "form-action 'none'");
    header.set("Referrer-Policy", "no-referrer");
    for (const auto& [name, value] : reply.headers) {
        header.set(name, value);
    }
}

// How long the accept rests when the system has no descriptor to give.
constexpr std::chrono::milliseconds kDescriptorPause{50};

class Session;

}  // namespace

struct HttpServer::Impl {
    Impl(const HttpLimits& limits, HttpHandler handler, HttpTimer timer)
        : limits(limits),
          handler(std::move(handler)),
          timer(std::move(timer)),
          book(limits.connections, limits.connectionsPerClient),
          acceptor(io),
          acceptPause(io) {}

    void accept();
    void admit(tcp::socket socket);
    // Closes the connection the book gave up, when it is still open.
    void displace(ConnectionBook::Id id);

    const HttpLimits limits;
    const HttpHandler handler;
    const HttpTimer timer;
    std::uint16_t port = 0;
    std::optional<AcceptedHosts> hosts;
    // Touched only on the server's thread: every open connection, in the
    // book and by id. Declared before the io_context, whose end destroys
    // the connections still pending and so their entries here.
    ConnectionBook book;
    std::unordered_map<ConnectionBook::Id, Session*> sessions;
    // Where a closing connection's last bytes go: never read, and filled
    // by one read at a time on the one thread.
    std::array<char, 4096> discard;
    asio::io_context io{1};
    tcp::acceptor acceptor;
    // Waits before the next accept when no descriptor is left.
    asio::steady_timer acceptPause;
    std::thread thread;
};

namespace {

// One connection, from its accept to its close. It is in the server's book
// from the start, waiting while it reads a request header or lingers, busy
// while it is answered.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, HttpServer::Impl& server, ConnectionBook::Id id)
        : stream_(std::move(socket)), server_(server), id_(id) {
        server_.sessions[id_] = this;
    }
    ~Session() { leaveTheBook(); }

    // Given up for a newcomer: its pending operation ends with an error,
    // which lets it go.
    void displace() { close(); }

    void readRequest() {
        server_.book.waiting(id_);
        parser_.emplace();
        limitParser(*parser_, server_.limits);
        stream_.expires_after(server_.limits.requestTime);
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code error, std::size_t) { self->onHeader(error); });
    }

private:
    void onHeader(beast::error_code error) {
        server_.book.busy(id_);
        if (error) {
            if (const std::optional<unsigned> status = refusalOfParseError(error)) {
                send(refusal(*status), false, false, Clock::now());
            } else {
                close();
            }
            return;
        }
        const Clock::time_point started = Clock::now();
        const auto& header = parser_->get();
        const bool hasBody = !parser_->is_done();
        if (const std::optional<unsigned> status =
                refusalOf(header, hasBody, server_.limits, *server_.hosts)) {
            send(refusal(*status), header.method() == http::verb::head, false, started);
            return;
        }
        HttpRequest request;
        request.head = header.method() == http::verb::head;
        request.target = std::string(header.target());
        HttpReply reply;
        try {
            reply = server_.handler(request);
        } catch (const std::exception&) {
            reply = refusal(500);
        }
        send(std::move(reply), request.head, header.keep_alive(), started);
    }

    void send(HttpReply reply, bool head, bool keepAlive, Clock::time_point started) {
        const char* route = reply.route;
        auto done = [self = shared_from_this(), keepAlive, route, started](beast::error_code error,
                                                                           std::size_t) {
            self->server_.timer(route, std::chrono::duration<double>(Clock::now() - started).count());
            if (error) {
                self->close();
                return;
            }
            if (!keepAlive) {
                self->finish();
                return;
            }
            self->readRequest();
        };
        stream_.expires_after(server_.limits.writeTime);
        if (head) {
            // The header of the GET answer, its Content-Length included.
            auto message =
                std::make_shared<http::response<http::empty_body>>(http::int_to_status(reply.status), 11);
            addCommonHeaders(message->base(), reply);
            message->content_length(reply.body.size());
            message->keep_alive(keepAlive);
            head_ = message;
            http::async_write(stream_, *message, std::move(done));
            return;
        }
        auto message =
            std::make_shared<http::response<http::string_body>>(http::int_to_status(reply.status), 11);
        addCommonHeaders(message->base(), reply);
        message->body() = std::move(reply.body);
        message->keep_alive(keepAlive);
        message->prepare_payload();
        full_ = message;
        http::async_write(stream_, *message, std::move(done));
    }

    // Closes in stages, as HTTP asks of a server that ends a connection:
    // its own side first, then whatever the client still sends (the rest
    // of a refused header, a body) is read and dropped for a moment, so
    // that the close does not reset the connection and with it the answer
    // the client has not read yet.
    void finish() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.expires_after(kLingerTime);
        server_.book.waiting(id_);
        drain(0);
    }

    void drain(std::size_t drained) {
        stream_.async_read_some(asio::buffer(server_.discard), [self = shared_from_this(), drained](
                                                                   beast::error_code error, std::size_t got) {
            if (error || drained + got > kLingerBytes) {
                self->close();
                return;
            }
            self->drain(drained + got);
        });
    }

    void close() {
        leaveTheBook();
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

    // At its close, or at the latest when its last operation is done.
    void leaveTheBook() {
        server_.book.close(id_);
        server_.sessions.erase(id_);
    }

    static constexpr std::chrono::seconds kLingerTime{1};
    static constexpr std::size_t kLingerBytes = 256 * 1024;

    beast::tcp_stream stream_;
    HttpServer::Impl& server_;
    const ConnectionBook::Id id_;
    beast::flat_buffer buffer_;
    std::optional<RequestParser> parser_;
    // The answer being written, kept alive until its write completes.
    std::shared_ptr<http::response<http::empty_body>> head_;
    std::shared_ptr<http::response<http::string_body>> full_;
};

}  // namespace

void HttpServer::Impl::accept() {
    acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted) {
            return;
        }
        if (error == asio::error::no_descriptors ||
            error == boost::system::errc::too_many_files_open_in_system) {
            // The connection stays in the listen queue. Close a waiting one
            // for it, or, with none, try again in a moment rather than at
            // once: the queue would wake the accept again straight away.
            if (const std::optional<ConnectionBook::Id> displaced = book.displacedForDescriptor()) {
                displace(*displaced);
                accept();
                return;
            }
            acceptPause.expires_after(kDescriptorPause);
            acceptPause.async_wait([this](beast::error_code waited) {
                if (waited != asio::error::operation_aborted) {
                    accept();
                }
            });
            return;
        }
        if (!error) {
            admit(std::move(socket));
        }
        accept();
    });
}

void HttpServer::Impl::admit(tcp::socket socket) {
    beast::error_code error;
    const tcp::endpoint peer = socket.remote_endpoint(error);
    if (error) {
        return;  // gone already
    }
    const ConnectionBook::Client client = peer.address().to_v4().to_uint();
    const ConnectionBook::Room room = book.roomFor(client);
    if (!room.granted) {
        socket.close(error);
        return;
    }
    if (room.displaced) {
        displace(*room.displaced);
    }
    std::make_shared<Session>(std::move(socket), *this, book.open(client))->readRequest();
}

void HttpServer::Impl::displace(ConnectionBook::Id id) {
    const auto found = sessions.find(id);
    if (found != sessions.end()) {
        found->second->displace();
    } else {
        book.close(id);
    }
}

HttpServer::HttpServer(const Ipv4Endpoint& bind, const HostNames& names, const HttpLimits& limits,
                       HttpHandler handler, HttpTimer timer)
    : impl_(std::make_unique<Impl>(limits, std::move(handler), std::move(timer))) {
    const tcp::endpoint endpoint(asio::ip::address_v4(bind.address), bind.port);
    beast::error_code error;
    impl_->acceptor.open(endpoint.protocol(), error);
    if (!error) {
        impl_->acceptor.set_option(asio::socket_base::reuse_address(true), error);
    }
    if (!error) {
        impl_->acceptor.bind(endpoint, error);
    }
    if (!error) {
        impl_->acceptor.listen(asio::socket_base::max_listen_connections, error);
    }
    if (error) {
        throw std::runtime_error("--http " + toString(bind) + ": cannot listen: " + error.message());
    }
    impl_->port = impl_->acceptor.local_endpoint().port();
    impl_->hosts.emplace(Ipv4Endpoint{bind.address, impl_->port}, names);
    impl_->accept();
    impl_->thread = std::thread([this] { impl_->io.run(); });
}

HttpServer::~HttpServer() {
    impl_->io.stop();
    impl_->thread.join();
}

std::uint16_t HttpServer::port() const {
    return impl_->port;
}

}  // namespace standin
