// What a request must be before the live view looks at its target: a GET or
// HEAD without body, of a plain path, within the header bounds, for a Host
// the view answers to. Pure, so
// that the fuzzer drives it with the same parser set-up as the server.
#pragma once

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <optional>
#include <string_view>

#include "standin/live/accepted_hosts.h"
#include "standin/live/http_limits.h"

namespace standin {

using RequestParser = boost::beast::http::request_parser<boost::beast::http::empty_body>;

// A parser for one request header, bounded by `limits`. A body is never
// read: refusalOf turns away a request that announces one.
void limitParser(RequestParser& parser, const HttpLimits& limits);

// The status that refuses a parsed request header, none when it may be
// answered. `hasBody`: the header announced a body (Content-Length above 0
// or chunked), which a GET or HEAD of this server never takes. A Host the
// view does not answer to is 421; none at all is 400 in HTTP/1.1, which
// requires it, and let through in HTTP/1.0: every browser sends a Host,
// and only a page in a browser can be turned against the view by a name.
std::optional<unsigned> refusalOf(const RequestParser::value_type& header, bool hasBody,
                                  const HttpLimits& limits, const AcceptedHosts& hosts);

// The status for a request that could not be parsed: 431 for a header past
// its bound, 400 for anything else malformed; none when the client went
// away or stopped sending (the connection is only closed).
std::optional<unsigned> refusalOfParseError(const boost::beast::error_code& error);

// A target this server can have: "/" then letters, digits, '/', '-', '_',
// '.', no ".." segment, then an optional query of printable characters.
bool isPlainTarget(std::string_view target);

}  // namespace standin
