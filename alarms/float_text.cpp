#include "alarms/float_text.h"

#include <charconv>

namespace vatu {

void appendFloatText(std::string& text, float value) {
    constexpr int kSignificantDigits = 9;
    char digits[32];  // "-1.17549435e-38" is as long as it gets
    const std::to_chars_result written =
        std::to_chars(digits, digits + sizeof digits, static_cast<double>(value), std::chars_format::general,
                      kSignificantDigits);
    text.append(digits, written.ptr);
}

}  // namespace vatu
