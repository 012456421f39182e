// The text of a float in threshold texts is the text Boost's lexical_cast
// gives; checked against lexical_cast itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include <boost/lexical_cast.hpp>

#include "alarms/float_text.h"

namespace {

std::string textOf(float value) {
    std::string text;
    vatu::appendFloatText(text, value);
    return text;
}

TEST(FloatText, DocumentedExamples) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {25.5f, "25.5"},
        {30.0f, "30"},
        {0.1f, "0.100000001"},
        {26.7f, "26.7000008"},
        {0.0001f, "9.99999975e-05"},
        {1e10f, "1e+10"},
        {-0.0f, "-0"},
        {123456789.0f, "123456792"},
        {1e9f, "1e+09"},
        {std::numeric_limits<float>::quiet_NaN(), "nan"},
        {-std::numeric_limits<float>::quiet_NaN(), "-nan"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {std::numeric_limits<float>::denorm_min(), "1.40129846e-45"},
        {-std::numeric_limits<float>::max(), "-3.40282347e+38"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textOf(c.value), c.text);
    }
}

TEST(FloatText, SameAsLexicalCastAcrossTheBitPatterns) {
    // A stride through all 2^32 patterns that meets every exponent, both
    // signs, subnormals and NaN payloads.
    constexpr std::uint32_t kStride = 2654435761u;
    std::uint32_t bits = 0;
    for (int i = 0; i < 200000; ++i, bits += kStride) {
        float value;
        std::memcpy(&value, &bits, sizeof value);
        ASSERT_EQ(textOf(value), boost::lexical_cast<std::string>(value)) << "bits 0x" << std::hex << bits;
    }
}

TEST(FloatText, SameAsLexicalCastWhereTheNotationChanges) {
    // Around the powers of ten where "%g" switches between fixed and
    // exponent notation, rounding to nine digits may carry into the next
    // decade; and around the smallest normal float.
    const float edges[] = {1e-5f, 1e-4f, 1e-3f, 1.0f, 1e8f, 1e9f, 1e10f, std::numeric_limits<float>::min()};
    for (const float edge : edges) {
        for (const float sign : {1.0f, -1.0f}) {
            float value = sign * edge;
            for (int k = 0; k < 8; ++k) {
                value = std::nextafter(value, 0.0f);
            }
            for (int k = 0; k < 17; ++k, value = std::nextafter(value, sign * HUGE_VALF)) {
                ASSERT_EQ(textOf(value), boost::lexical_cast<std::string>(value)) << "near " << edge;
            }
        }
    }
}

TEST(FloatText, AppendsAfterWhatIsThere) {
    std::string text = "当前值";
    vatu::appendFloatText(text, 4.75f);
    EXPECT_EQ(text, "当前值4.75");
}

}  // namespace
