// The name a host's rows carry on the central server (--host-name, the
// configuration's "hostName"), checked alike wherever it is given.
#pragma once

#include <string>

namespace standin {

// Empty when `name` can be the host column of the forwarded rows;
// otherwise what is wrong with it.
std::string forwardedHostNameProblem(const std::string& name);

}  // namespace standin
