#include "standin/history/connection_uri.h"

#include <libpq-fe.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "standin/history/libpq_message.h"
#include "standin/text/percent_decoding.h"

namespace standin {
namespace {

constexpr const char* kMask = "***";

// [begin, end) of each password in `uri`.
using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

// As libpq reads a URI's parts; a broken escape (which libpq refuses)
// stays as written.
std::string uriDecoded(const std::string& text) {
    return percentDecoded(text).value_or(text);
}

bool isUri(const std::string& text) {
    return text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0;
}

// postgresql://[user[:password]@][host][/dbname][?key=value&...]
Spans uriPasswords(const std::string& uri) {
    Spans spans;
    const std::size_t start = uri.find("://") + 3;
    // libpq takes the user part up to an '@' met before any '/'.
    const std::size_t stop = uri.find_first_of("@/", start);
    if (stop != std::string::npos && uri[stop] == '@') {
        const std::size_t colon = uri.find(':', start);
        if (colon < stop) {
            spans.emplace_back(colon + 1, stop);
        }
    }
    const std::size_t query = uri.find('?', start);
    for (std::size_t begin = query; begin != std::string::npos && begin < uri.size();) {
        ++begin;
        const std::size_t end = std::min(uri.find('&', begin), uri.size());
        const std::size_t equals = uri.find('=', begin);
        if (equals < end && uriDecoded(uri.substr(begin, equals - begin)) == "password") {
            spans.emplace_back(equals + 1, end);
        }
        begin = end;
    }
    return spans;
}

// key = value ..., a value bare up to a space or in single quotes with
// backslash escapes.
Spans keywordPasswords(const std::string& text) {
    Spans spans;
    std::size_t i = 0;
    const auto skipSpaces = [&] {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
    };
    while (i < text.size()) {
        skipSpaces();
        const std::size_t keyBegin = i;
        while (i < text.size() && text[i] != '=' && !std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
        const std::string key = text.substr(keyBegin, i - keyBegin);
        skipSpaces();
        if (i >= text.size() || text[i] != '=') {
            break;
        }
        ++i;
        skipSpaces();
        std::size_t valueBegin = i;
        std::size_t valueEnd;
        if (i < text.size() && text[i] == '\'') {
            valueBegin = ++i;
            while (i < text.size() && text[i] != '\'') {
                i += text[i] == '\\' ? 2 : 1;
            }
            valueEnd = std::min(i, text.size());
            ++i;
        } else {
            while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) {
                ++i;
            }
            valueEnd = i;
        }
        if (key == "password") {
            spans.emplace_back(valueBegin, valueEnd);
        }
    }
    return spans;
}

Spans passwords(const std::string& uri) {
    return isUri(uri) ? uriPasswords(uri) : keywordPasswords(uri);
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
    for (const auto& [begin, end] : passwords(uri)) {
        if (begin < copied) {
            continue;  // a '?' inside the user part's password: masked already
        }
        masked += uri.substr(copied, begin - copied) + kMask;
        copied = end;
    }
    return masked + uri.substr(std::min(copied, uri.size()));
}

std::string hideSecrets(const std::string& text, const std::string& uri) {
    std::string hidden = text;
    for (const auto& [begin, end] : passwords(uri)) {
        const std::string secret = uri.substr(begin, end - begin);
        replaceAll(hidden, secret);
        replaceAll(hidden, uriDecoded(secret));
    }
    return hidden;
}

}  // namespace standin
