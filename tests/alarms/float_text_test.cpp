// The text of a float in threshold texts: nine significant digits, the
// special values by name.
#include <gtest/gtest.h>

#include <limits>

#include "alarms/float_text.h"

namespace {

std::string textOf(float value)
{
    std::string text;
    vatu::appendFloatText(text, value);
    return text;
}

TEST(FloatText, DocumentedExamples)
{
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

TEST(FloatText, AppendsAfterWhatIsThere)
{
    std::string text = "当前值";
    vatu::appendFloatText(text, 4.75f);
    EXPECT_EQ(text, "当前值4.75");
}

}  // namespace
