/*
 * Reads option texts more strictly than the C library does: the characters are checked before
 * strtoull or strtod sees them, and the range after. A RefusedValue carries only the reason,
 * because convertWord puts the option's name and the word in front of it. printableWord prepares
 * that word for the message.
 */
#include "standin/command_line/option_values.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

#include <boost/asio/ip/address_v4.hpp>
#include <boost/system/error_code.hpp>

namespace standin {

std::uint64_t wholeNumber(const std::string& text, std::uint64_t min, std::uint64_t max) {
    // strtoull alone would take "12abc", " 12" and "-1".
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        throw RefusedValue("not a whole number");
    }
    // strtoull sets errno on overflow but never clears it, so an ERANGE left by an earlier call
    // would refuse a good number.
    errno = 0;
    const unsigned long long number = std::strtoull(text.c_str(), nullptr, 10);
    // On overflow strtoull returns the largest value of its type, which `number > max` misses when
    // `max` is that value; errno catches it.
    if (errno == ERANGE || number > max) {
        throw RefusedValue("larger than " + std::to_string(max));
    }
    if (number < min) {
        throw RefusedValue("smaller than " + std::to_string(min));
    }
    return number;
}

namespace {

std::string decimalText(double value) {
    // to_string gives six decimals: 2.5 becomes "2.500000", then "2.5"; 10 becomes "10.000000",
    // then "10.", then "10". The point keeps the erase from reaching the zeros of the whole part.
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') {
        text.pop_back();
    }
    return text;
}

// The whole text as a decimal number, or NaN. strtod alone would skip
// leading white space and read hexadecimal.
double decimalNumber(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos) {
        return std::nan("");
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The character check still lets "1-2" through; strtod stops at the '-', so the end is not
    // reached and the result is NaN.
    return *end == '\0' ? value : std::nan("");
}

}  // namespace

double positiveNumber(const std::string& text, double max) {
    const double value = decimalNumber(text);
    // "1e999" passes strtod as infinity, not a number a user means.
    if (!std::isfinite(value)) {
        throw RefusedValue("not a number");
    }
    if (value <= 0) {
        throw RefusedValue("not greater than 0");
    }
    if (value > max) {
        throw RefusedValue("larger than " + decimalText(max));
    }
    return value;
}

double fraction(const std::string& text) {
    const double value = decimalNumber(text);
    // Written as a negation because comparisons with NaN are false: a text that is no number fails
    // here too.
    if (!(value >= 0 && value <= 1)) {
        throw RefusedValue("not a fraction from 0 to 1");
    }
    return value;
}

Ipv4Endpoint ipv4Endpoint(const std::string& text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        throw RefusedValue("not IPv4:PORT");
    }
    boost::system::error_code error;
    const auto address = boost::asio::ip::make_address_v4(text.substr(0, colon), error);
    if (error) {
        throw RefusedValue("not an IPv4 address");
    }
    const auto port = static_cast<unsigned short>(wholeNumber(text.substr(colon + 1), 0, 0xFFFF));
    return Ipv4Endpoint{address.to_uint(), port};
}

UnixSeconds timeInstant(const std::string& text) {
    const std::optional<UnixSeconds> instant = instantOf(text);
    if (!instant) {
        throw RefusedValue(std::string("not a time ") + kTimeForm);
    }
    return *instant;
}

std::string printableWord(const std::string& text) {
    std::string printable;
    for (const char c : text) {
        // Where char is signed, the bytes of a UTF-8 character would be negative and count as
        // below 0x20; unsigned, they pass through unchanged. Byte 0x1b becomes \x1b, one digit for
        // each half.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            printable += "\\n";
        } else if (c == '\t') {
            printable += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            const char digits[] = "0123456789abcdef";
            printable += std::string("\\x") + digits[byte >> 4] + digits[byte & 0xf];
        } else {
            printable += c;
        }
    }
    return printable;
}

}  // namespace standin
