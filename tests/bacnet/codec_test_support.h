// Helpers shared by the codec tests: hex fixtures, and the two checks that
// every encoder and decoder must pass whatever it encodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "standin/bacnet/codec/bytes.h"
#include "standin/bacnet/codec/decoded.h"

namespace bacnet::test {

using Bytes = std::vector<std::uint8_t>;

// "81 0a 00 11" -> bytes; spaces are for the reader.
Bytes hex(std::string_view text);
std::string toHex(const Bytes& bytes);

inline ConstBytes view(const Bytes& bytes) {
    return ConstBytes{bytes.data(), bytes.size()};
}

using Encoder = std::function<std::size_t(MutableBytes)>;

// The bytes `encode` writes into a roomy buffer; empty when it wrote none.
Bytes encoded(const Encoder& encode);

// `encode` writes exactly `expected` when given exactly that much room,
// and with any less room returns 0 without touching a byte past it.
void expectEncodesOnlyWithRoom(const Encoder& encode, const Bytes& expected);

// Decoding any proper prefix of `whole` at least `shortest` bytes long
// fails. Each prefix lies in a buffer of its own exact size, so a decoder
// that reads past its span is caught by the address sanitizer.
template <typename Decode>
void expectEveryPrefixFails(Decode decode, const Bytes& whole, std::size_t shortest = 0) {
    for (std::size_t size = shortest; size < whole.size(); ++size) {
        const Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(decode(view(prefix))) << "prefix of " << size << " bytes of " << toHex(whole);
    }
}

// An input a decoder must refuse, and the reason it must give.
struct RefusedCase {
    const char* name;
    const char* wire;
    DecodeError error;
};

template <typename Decode, std::size_t Count>
void expectRefused(Decode decode, const RefusedCase (&cases)[Count]) {
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes wire = hex(c.wire);
        const auto decoded = decode(view(wire));
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error(), c.error) << describe(decoded.error());
    }
}

}  // namespace bacnet::test
