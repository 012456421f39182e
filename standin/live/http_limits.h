// The bounds every connection of the live view lives within. A client that
// does not keep to them gets a 4xx answer and the connection closed, or
// only the close when it has stopped sending.
#pragma once

#include <chrono>
#include <cstddef>

namespace standin {

struct HttpLimits {
    // The request line and header fields together.
    std::size_t headerBytes = 8 * 1024;
    std::size_t headerFields = 64;
    // A whole request header must arrive within this, counted from the
    // connection or from the end of the previous answer: it closes idle
    // keep-alive connections and those that trickle a byte at a time.
    std::chrono::milliseconds requestTime{5000};
    // An answer must be taken by the client within this.
    std::chrono::milliseconds writeTime{10000};
    // Connections at once, and of one client (source address). A new one
    // past either displaces a waiting connection (connection_book.h); it is
    // closed on arrival only when every candidate is being answered. The
    // host gives the view descriptors for them (connection_room.h).
    std::size_t connections = 8192;
    std::size_t connectionsPerClient = 4096;
};

}  // namespace standin
