// How many connections the live view gets descriptors for, beside what the
// host keeps for itself, under the limits there are.
#include <gtest/gtest.h>

#include <vector>

#include "standin/live/connection_room.h"

namespace standin {
namespace {

struct RoomCase {
    const char* name;
    std::size_t wanted;
    std::size_t reserved;  // the devices' sockets and the host's margin
    rlim_t soft;
    rlim_t hard;
    rlim_t open;
    rlim_t expectedSoft;
    std::size_t expectedConnections;
};

TEST(ConnectionRoomTest, ConnectionsComeOnTopOfWhatTheHostKeeps) {
    const std::vector<RoomCase> cases = {
        {"hard_limit_allows_all", 8192, 10256, 10256, 524288, 20, 18468, 8192},
        {"no_hard_limit", 8192, 2256, 1024, RLIM_INFINITY, 20, 10468, 8192},
        {"soft_limit_already_high", 8192, 2256, 100000, 100000, 20, 100000, 8192},
        {"hard_limit_leaves_part", 8192, 2256, 1024, 4096, 20, 4096, 1820},
        // The devices take it all: the view shares the host's room.
        {"hard_limit_leaves_nothing", 8192, 10256, 10256, 10256, 20, 10256, kFewestConnections},
        {"fewer_wanted_than_the_fewest", 6, 10256, 10256, 10256, 20, 10256, 6},
    };
    for (const RoomCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ConnectionRoom room = planConnectionRoom(c.wanted, c.reserved, c.soft, c.hard, c.open);
        EXPECT_EQ(room.soft, c.expectedSoft);
        EXPECT_EQ(room.connections, c.expectedConnections);
    }
}

}  // namespace
}  // namespace standin
