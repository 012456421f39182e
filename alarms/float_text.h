// Numbers in the texts the host receives about threshold rows.
#pragma once

#include <string>

namespace vatu {

// Appends `value` as Boost's lexical_cast<std::string>(float) writes it:
// the value widened to double and printed as "%.9g" would (nine
// significant digits, enough to give the float back exactly), and "nan" or
// "inf" with a "-" when the sign bit is set. Written with std::to_chars,
// which gives the same text several times faster than the printf call
// underneath lexical_cast, and a mode-5 round converts two numbers for
// every active row.
void appendFloatText(std::string& text, float value);

}  // namespace vatu
