// Bad usage of a command line. The program prints the message as its one
// line "PROGRAM: MESSAGE (see PROGRAM --help)" and exits with status 2.
#pragma once

#include <stdexcept>

namespace standin {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a converter of option values (option_values.h) throws: why the text
// is refused. The parse puts the option's name and the text before it.
class RefusedValue : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace standin
