/*
 * Converts between hex text and bytes, and runs encoders against buffers of controlled size. An
 * encoder returns the count it wrote, and 0 means it refused.
 */
#include "tests/bacnet/codec_test_support.h"

#include <cctype>
#include <stdexcept>

namespace bacnet::test {

Bytes hex(std::string_view text) {
    Bytes bytes;
    std::string digits;
    for (char c : text) {
        // The cast matters because a negative char is undefined behaviour for the ctype functions.
        if (std::isspace(static_cast<unsigned char>(c))) {
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            throw std::invalid_argument("not hex: " + std::string(text));
        }
        digits += c;
    }
    // Whitespace is already gone, so "8 1" reads as the single byte 81.
    if (digits.size() % 2 != 0) {
        throw std::invalid_argument("odd hex digits: " + std::string(text));
    }
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::string toHex(const Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) {
            text += ' ';
        }
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

Bytes encoded(const Encoder& encode) {
    // Exceeds 65535, so a message filling a 16-bit length still fits.
    Bytes buffer(70000);
    const std::size_t written = encode(MutableBytes{buffer.data(), buffer.size()});
    buffer.resize(written);
    return buffer;
}

void expectEncodesOnlyWithRoom(const Encoder& encode, const Bytes& expected) {
    constexpr std::uint8_t kGuard = 0xA5;
    // A four-byte result must be refused at rooms 0 to 3 and written whole at 4.
    for (std::size_t room = 0; room <= expected.size(); ++room) {
        // Eight spare guard bytes keep a small overrun inside the vector, where it can be
        // detected.
        Bytes buffer(expected.size() + 8, kGuard);
        const std::size_t written = encode(MutableBytes{buffer.data(), room});
        if (room < expected.size()) {
            EXPECT_EQ(written, 0u) << "room " << room << " for " << toHex(expected);
        } else {
            // Stops here on a mismatch, before a wrong count is used to form an iterator.
            ASSERT_EQ(written, expected.size());
            EXPECT_EQ(toHex(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(written))),
                      toHex(expected));
        }
        // Starts at room, so a refused encode may still have altered bytes inside its allowance.
        for (std::size_t i = room; i < buffer.size(); ++i) {
            ASSERT_EQ(buffer[i], kGuard) << "byte " << i << " written with room " << room;
        }
    }
}

}  // namespace bacnet::test
