/*
 * Works out how many connections the process's descriptor limit allows, raising the soft limit
 * towards the hard one when more are wanted. planConnectionRoom() is arithmetic alone, while
 * makeConnectionRoom() reads the limits and applies the plan.
 */
#include "standin/live/connection_room.h"

#include <algorithm>

#include "standin/live/process_figures.h"

namespace standin {

ConnectionRoom planConnectionRoom(std::size_t wanted, std::size_t reserved, rlim_t soft, rlim_t hard,
                                  rlim_t open) {
    const rlim_t kept = open + static_cast<rlim_t>(reserved);
    const rlim_t needed = kept + static_cast<rlim_t>(wanted);
    ConnectionRoom room;
    // The soft limit is never lowered. With 1000 wanted, 50 reserved, 14 open, soft 256 and hard
    // 512, needed is 1064, so soft becomes 512 and 448 connections are left.
    room.soft = std::max(soft, hard == RLIM_INFINITY ? needed : std::min(needed, hard));
    // Compared first because an unsigned subtraction would wrap to a huge count.
    const rlim_t left = room.soft > kept ? room.soft - kept : 0;
    // Even with nothing left, the result is at least kFewestConnections, or wanted if that is
    // smaller.
    room.connections = std::max(static_cast<std::size_t>(std::min<rlim_t>(left, wanted)),
                                std::min(wanted, kFewestConnections));
    return room;
}

std::size_t makeConnectionRoom(std::size_t wanted, std::size_t reserved) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return std::min(wanted, kFewestConnections);
    }
    const ConnectionRoom room =
        planConnectionRoom(wanted, reserved, limit.rlim_cur, limit.rlim_max, openDescriptors());
    if (room.soft != limit.rlim_cur) {
        limit.rlim_cur = room.soft;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            return planConnectionRoom(wanted, reserved, limit.rlim_cur, limit.rlim_cur, openDescriptors())
                .connections;
        }
    }
    return room.connections;
}

}  // namespace standin
