/*
 * Decides whether a request may go on: the answer is the HTTP status to refuse it with, or nothing
 * to let it pass. limitParser bounds the header as it is read, refusalOfParseError handles a
 * header that failed to parse, and refusalOf checks one that did parse, where the first failing
 * check sets the status.
 */
#include "standin/live/request_gate.h"

#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>

namespace standin {
namespace http = boost::beast::http;

namespace {

// '%' is not among these, so a path with escapes is refused and the search for ".." needs no
// decoding first.
bool isPathCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '-' || c == '_' || c == '.';
}

std::optional<unsigned> refusalOfHost(const RequestParser::value_type& header, const AcceptedHosts& hosts) {
    const std::size_t fields = header.count(http::field::host);
    if (fields == 0) {
        // HTTP/1.0 does not require a Host field, so its absence passes there and is a 400 in 1.1.
        return header.version() == 10 ? std::nullopt : std::optional<unsigned>(400);
    }
    if (fields > 1) {
        return 400;
    }
    const auto host = header[http::field::host];
    if (!hosts.accepts(std::string_view(host.data(), host.size()))) {
        return 421;
    }
    return std::nullopt;
}

}  // namespace

void limitParser(RequestParser& parser, const HttpLimits& limits) {
    parser.header_limit(static_cast<std::uint32_t>(limits.headerBytes));
}

bool isPlainTarget(std::string_view target) {
    const std::size_t queryAt = target.find('?');
    const std::string_view path = target.substr(0, queryAt);
    if (path.empty() || path.front() != '/') {
        return false;
    }
    for (const char c : path) {
        if (!isPathCharacter(c)) {
            return false;
        }
    }
    // Only whole ".." segments climb, but no route has dots next to each
    // other, so any such pair is refused.
    if (path.find("..") != std::string_view::npos) {
        return false;
    }
    if (queryAt != std::string_view::npos) {
        for (const char c : target.substr(queryAt + 1)) {
            // Where char is signed, bytes from 0x80 up are negative and fall to the first
            // comparison; where it is unsigned, the second catches them.
            if (c <= ' ' || c >= 0x7F) {
                return false;
            }
        }
    }
    return true;
}

std::optional<unsigned> refusalOf(const RequestParser::value_type& header, bool hasBody,
                                  const HttpLimits& limits, const AcceptedHosts& hosts) {
    const http::verb method = header.method();
    if (method != http::verb::get && method != http::verb::head) {
        return 405;
    }
    if (header.version() != 10 && header.version() != 11) {
        return 505;
    }
    std::size_t fields = 0;
    for (auto field = header.begin(); field != header.end(); ++field) {
        // Repeated names count separately. With a limit of 50, the 51st field gives 431.
        if (++fields > limits.headerFields) {
            return 431;
        }
    }
    if (hasBody) {
        return 400;
    }
    const auto target = header.target();
    if (!isPlainTarget(std::string_view(target.data(), target.size()))) {
        return 400;
    }
    return refusalOfHost(header, hosts);
}

std::optional<unsigned> refusalOfParseError(const boost::beast::error_code& error) {
    if (error == http::error::header_limit || error == http::error::buffer_overflow) {
        return 431;
    }
    // bad_method serves only to name the parser's error category.
    if (error == http::error::end_of_stream || error == http::error::partial_message ||
        error.category() != http::make_error_code(http::error::bad_method).category()) {
        // The client closed or stopped; a socket error or a time-out is not
        // the parser's, and no answer would reach anyone.
        return std::nullopt;
    }
    return 400;
}

}  // namespace standin
