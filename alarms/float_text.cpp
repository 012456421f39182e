#include "alarms/float_text.h"

#include <boost/lexical_cast.hpp>

namespace vatu {

void appendFloatText(std::string& text, float value)
{
    // The texts of floats that the host receives are lexical_cast's; a
    // float's nine digits fit the string's own buffer, so this allocates
    // nothing.
    text += boost::lexical_cast<std::string>(value);
}

}  // namespace vatu
