// The 23 ReadProperty requests of one pass and answers of the sizes the
// equipment sends back (an Enumerated for each binary input, a REAL for
// each analog input), encoded by the project's codec, so that the bare
// UDP limit moves exactly the bytes a real pass moves.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

using Datagram = std::vector<std::uint8_t>;

struct PassDatagrams {
    std::vector<Datagram> requests;
    std::vector<Datagram> answers;
};

PassDatagrams passDatagrams();

}  // namespace bench
