#include "standin/history/connection_uri.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "standin/history/libpq_message.h"

namespace standin {
namespace {

constexpr const char* kMask = "***";

// The password libpq takes from `text`, with what parsing it said: nothing
// when `text` is no connection string it reads.
struct ParsedPassword {
    bool parsed = false;
    std::string password;
};

ParsedPassword parsedPassword(const std::string& text) {
    PQconninfoOption* const options = PQconninfoParse(text.c_str(), nullptr);
    if (options == nullptr) {
        return {};
    }
    ParsedPassword result{true, ""};
    for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
        if (std::strcmp(option->keyword, "password") == 0 && option->val != nullptr) {
            result.password = option->val;
        }
    }
    PQconninfoFree(options);
    return result;
}

bool isUri(const std::string& text) {
    return text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0;
}

// One password as `uri` writes it, and as libpq takes it (percent-decoded,
// unquoted).
struct PasswordSpan {
    std::size_t begin;
    std::size_t end;
    std::string taken;
};

// Where a value may begin: after a URI's ':' (the user part's password)
// or '=' (a parameter), after a key=value string's '=' and the spaces and
// quote that follow it. Each is a place to look, not a finding.
struct ValueStart {
    std::size_t at;
    bool quoted;
};

std::vector<ValueStart> valueStarts(const std::string& text, bool uri) {
    std::vector<ValueStart> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (uri && (text[i] == ':' || text[i] == '=')) {
            starts.push_back({i + 1, false});
        } else if (!uri && text[i] == '=') {
            std::size_t at = i + 1;
            while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) {
                ++at;
            }
            const bool quoted = at < text.size() && text[at] == '\'';
            starts.push_back({quoted ? at + 1 : at, quoted});
        }
    }
    return starts;
}

// Where a value that begins as `start` does may end, nearest first: what
// libpq ends a value at, or the end of the text.
bool mayEndAt(const std::string& text, std::size_t at, bool uri, bool quoted) {
    if (at == text.size()) {
        return true;
    }
    const char c = text[at];
    if (uri) {
        return c == '@' || c == '&';
    }
    return quoted ? c == '\'' : std::isspace(static_cast<unsigned char>(c)) != 0;
}

// A text that occurs nowhere in `text`, made of letters only so that libpq
// takes it as written in any place.
std::string absentMark(const std::string& text) {
    std::string mark = "zevoMaskProbe";
    while (text.find(mark) != std::string::npos) {
        mark += 'x';
    }
    return mark;
}

// Every password of `uri`, found by libpq itself: a span is one when libpq,
// reading the text up to the span's end (and the '@' or quote that closes
// it), takes a password that changes with the span and with nothing else.
// Reading only up to there keeps a later password (a parameter after the
// user part's) from hiding an earlier one. A value that no prefix of the
// text libpq reads can judge, as in a string libpq refuses, may be a
// password all the same: it counts as one up to its nearest end. Spans
// may overlap; by begin.
std::vector<PasswordSpan> passwordSpans(const std::string& uri) {
    const bool uriForm = isUri(uri);
    const std::string mark = absentMark(uri);
    std::vector<PasswordSpan> spans;
    for (const ValueStart& start : valueStarts(uri, uriForm)) {
        bool judged = false;
        std::size_t nearestEnd = start.at;
        while (!mayEndAt(uri, nearestEnd, uriForm, start.quoted)) {
            ++nearestEnd;
        }
        for (std::size_t end = start.at; end <= uri.size(); ++end) {
            if (!mayEndAt(uri, end, uriForm, start.quoted)) {
                continue;
            }
            const std::size_t closed = end < uri.size() && (uri[end] == '@' || start.quoted) ? end + 1 : end;
            const ParsedPassword asWritten = parsedPassword(uri.substr(0, closed));
            if (!asWritten.parsed) {
                continue;
            }
            judged = true;
            const std::string probe = uri.substr(0, start.at) + mark + uri.substr(end, closed - end);
            if (parsedPassword(probe).password == mark) {
                spans.push_back({start.at, end, asWritten.password});
                break;
            }
        }
        if (!judged) {
            spans.push_back({start.at, nearestEnd, ""});
        }
    }
    return spans;
}

void replaceAll(std::string& text, const std::string& secret) {
    if (secret.empty()) {
        return;
    }
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
        text.replace(at, secret.size(), kMask);
    }
}

// The value of `keyword` among `options`; empty when it has none.
std::string optionValue(const PQconninfoOption* options, const char* keyword) {
    for (const PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr;
         ++option) {
        if (std::strcmp(option->keyword, keyword) == 0 && option->val != nullptr) {
            return option->val;
        }
    }
    return "";
}

// The value of `keyword` in the string, else in the environment.
std::string effectiveValue(const PQconninfoOption* parsed, const PQconninfoOption* defaults,
                           const char* keyword) {
    const std::string value = optionValue(parsed, keyword);
    return value.empty() ? optionValue(defaults, keyword) : value;
}

std::vector<std::string> commaSeparated(const std::string& list) {
    std::vector<std::string> items;
    if (list.empty()) {
        return items;
    }
    for (std::size_t begin = 0;;) {
        const std::size_t comma = list.find(',', begin);
        items.push_back(list.substr(begin, comma - begin));
        if (comma == std::string::npos) {
            return items;
        }
        begin = comma + 1;
    }
}

// libpq reads connect_timeout itself only on a blocking connection; the
// host's asynchronous one reads it as a number, so its text is checked
// here as libpq would check it.
bool isWholeNumber(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    std::strtol(text.c_str(), &end, 10);
    while (end != nullptr && std::isspace(static_cast<unsigned char>(*end))) {
        ++end;
    }
    return errno == 0 && end != text.c_str() && *end == '\0';
}

// An address no server has: libpq fails on it before it sends anything.
constexpr const char* kUnusableAddress = "256.0.0.0";

// libpq checks the values of its options (sslmode, target_session_attrs,
// the count of hosts and ports, the environment's PG* settings) only when
// it starts a connection. One is started here with every host's address
// replaced by an unusable one: it fails at that address, with nothing
// sent, when the options are right, and before it at the first one
// libpq refuses.
std::string optionValuesProblem(const std::string& uri, const PQconninfoOption* parsed) {
    // One address a host, so that the hosts still have to match the ports.
    // libpq counts the hosts by hostaddr where there is one, else by host.
    PQconninfoOption* const defaults = PQconndefaults();
    std::string hosts = effectiveValue(parsed, defaults, "hostaddr");
    hosts = hosts.empty() ? effectiveValue(parsed, defaults, "host") : hosts;
    PQconninfoFree(defaults);
    std::string addresses = kUnusableAddress;
    for (const char c : hosts) {
        addresses += c == ',' ? std::string(",") + kUnusableAddress : "";
    }

    const char* const keywords[] = {"dbname", "hostaddr", nullptr};
    const char* const values[] = {uri.c_str(), addresses.c_str(), nullptr};
    PGconn* const probe = PQconnectStartParams(keywords, values, /*expand_dbname=*/1);
    if (probe == nullptr) {
        return "out of memory";
    }
    const std::string message = PQerrorMessage(probe);
    PQconninfoOption* const used = PQconninfo(probe);
    const std::string timeout = optionValue(used, "connect_timeout");
    PQconninfoFree(used);
    PQfinish(probe);
    if (message.find(kUnusableAddress) == std::string::npos) {
        return hideSecrets(firstLine(message), uri);
    }
    if (!timeout.empty() && !isWholeNumber(timeout)) {
        return hideSecrets(
            "invalid integer value \"" + timeout + "\" for connection option \"connect_timeout\"", uri);
    }
    return "";
}

}  // namespace

std::string connectionUriProblem(const std::string& uri) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(uri.c_str(), &error);
    std::string problem;
    if (options == nullptr) {
        problem = error != nullptr ? hideSecrets(firstLine(error), uri) : "out of memory";
    } else {
        problem = optionValuesProblem(uri, options);
    }
    PQconninfoFree(options);
    PQfreemem(error);
    return problem;
}

bool connectionUriHasPassword(const std::string& uri) {
    PQconninfoOption* const parsed = PQconninfoParse(uri.c_str(), nullptr);
    const bool hasPassword = !optionValue(parsed, "password").empty();
    PQconninfoFree(parsed);
    return hasPassword;
}

std::vector<ConnectionTarget> connectionTargets(const std::string& uri) {
    PQconninfoOption* const parsed = PQconninfoParse(uri.c_str(), nullptr);
    PQconninfoOption* const defaults = PQconndefaults();
    const std::vector<std::string> hosts = commaSeparated(effectiveValue(parsed, defaults, "host"));
    const std::vector<std::string> addresses = commaSeparated(effectiveValue(parsed, defaults, "hostaddr"));
    const std::vector<std::string> ports = commaSeparated(effectiveValue(parsed, defaults, "port"));
    PQconninfoFree(defaults);
    PQconninfoFree(parsed);

    const std::size_t count = !addresses.empty() ? addresses.size() : hosts.size();
    const auto fits = [count](const std::vector<std::string>& list) {
        return list.size() <= 1 || list.size() == count;
    };
    bool anyEmpty = false;
    for (const auto* list : {&hosts, &addresses, &ports}) {
        for (const std::string& item : *list) {
            anyEmpty = anyEmpty || item.empty();
        }
    }
    if (count <= 1 || !fits(hosts) || !fits(addresses) || !fits(ports) || anyEmpty) {
        return {ConnectionTarget{}};
    }
    std::vector<ConnectionTarget> targets(count);
    for (std::size_t i = 0; i < count; ++i) {
        targets[i].host = hosts.size() == count ? hosts[i] : "";
        targets[i].hostaddr = addresses.size() == count ? addresses[i] : "";
        targets[i].port = ports.size() == count ? ports[i] : "";
    }
    return targets;
}

std::string maskedUri(const std::string& uri) {
    std::string masked;
    std::size_t copied = 0;
    for (const PasswordSpan& span : passwordSpans(uri)) {
        if (span.begin < copied) {
            copied = std::max(copied, span.end);  // overlaps the mask before it
            continue;
        }
        masked += uri.substr(copied, span.begin - copied) + kMask;
        copied = span.end;
    }
    return masked + uri.substr(copied);
}

std::string hideSecrets(const std::string& text, const std::string& uri) {
    std::string hidden = text;
    for (const PasswordSpan& span : passwordSpans(uri)) {
        replaceAll(hidden, uri.substr(span.begin, span.end - span.begin));
        replaceAll(hidden, span.taken);
    }
    return hidden;
}

}  // namespace standin
