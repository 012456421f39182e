// Reading a dictionary file's text. The file is named by a site, and what
// is there may be no file at all: a FIFO would block the host's thread in
// open() until some writer came, a device such as /dev/zero would be read
// without end. Only a regular file of a bounded size is read.
#pragma once

#include <cstddef>
#include <string>

namespace vatu {

// Far beyond any dictionary (a few hundred lines), and little for a host.
constexpr std::size_t kMaxDictionaryBytes = std::size_t{64} << 20;

// The whole text of the file at `path`. Raises
// boost::property_tree::ini_parser_error naming the path, as the INI
// reader does for a file it cannot open: "cannot open file", "not a regular
// file", or "larger than 64 MiB".
std::string readDictionaryFile(const std::string& path);

}  // namespace vatu
