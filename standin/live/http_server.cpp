#include "standin/live/http_server.h"

#include <array>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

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

}  // namespace

struct HttpServer::Impl {
    Impl(const HttpLimits& limits, HttpHandler handler, HttpTimer timer)
        : limits(limits), handler(std::move(handler)), timer(std::move(timer)), acceptor(io) {}

    void accept();

    const HttpLimits limits;
    const HttpHandler handler;
    const HttpTimer timer;
    asio::io_context io{1};
    tcp::acceptor acceptor;
    std::uint16_t port = 0;
    std::optional<AcceptedHosts> hosts;
    // Touched only on the server's thread.
    std::size_t openConnections = 0;
    std::thread thread;
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, HttpServer::Impl& server) : stream_(std::move(socket)), server_(server) {
        ++server_.openConnections;
    }
    ~Session() { --server_.openConnections; }

    void readRequest() {
        parser_.emplace();
        limitParser(*parser_, server_.limits);
        stream_.expires_after(server_.limits.requestTime);
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code error, std::size_t) { self->onHeader(error); });
    }

private:
    void onHeader(beast::error_code error) {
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
        if (const std::optional<unsigned> status = refusalOf(header, hasBody, server_.limits, *server_.hosts)) {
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
        drain(0);
    }

    void drain(std::size_t drained) {
        stream_.async_read_some(asio::buffer(discard_), [self = shared_from_this(), drained](
                                                            beast::error_code error, std::size_t got) {
            if (error || drained + got > kLingerBytes) {
                self->close();
                return;
            }
            self->drain(drained + got);
        });
    }

    void close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

    static constexpr std::chrono::seconds kLingerTime{1};
    static constexpr std::size_t kLingerBytes = 256 * 1024;

    beast::tcp_stream stream_;
    HttpServer::Impl& server_;
    std::array<char, 4096> discard_;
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
        if (!error) {
            if (openConnections < limits.connections) {
                std::make_shared<Session>(std::move(socket), *this)->readRequest();
            } else {
                beast::error_code ignored;
                socket.close(ignored);
            }
        }
        accept();
    });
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
