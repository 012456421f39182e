#include "standin/runner/config/forwarded_host_name.h"

namespace standin {

// An empty name would pass for none given (and so for the machine's
// name), and a line end or other control character breaks every listing
// and log that shows it.
std::string forwardedHostNameProblem(const std::string& name) {
    if (name.empty()) {
        return "an empty name; leave it out for the machine's host name";
    }
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return "a control character in the name; a host name is one line of text";
        }
    }
    return "";
}

}  // namespace standin
