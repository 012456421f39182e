// libpq's messages end in a line end and may go on with a hint or the
// place of an error in the string; the host reports the first line.
#pragma once

#include <string>

namespace standin {

// `message`'s first line, without the line end.
inline std::string firstLine(const std::string& message) {
    return message.substr(0, message.find('\n'));
}

}  // namespace standin
