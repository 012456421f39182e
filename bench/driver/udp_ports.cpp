/*
 * Joins two /proc views of a process: the socket inodes behind its descriptors and the rows of the
 * UDP table. The table covers the whole network namespace, so a row's port is kept only if its
 * inode is among the process's own.
 */
#include "bench/driver/udp_ports.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace bench {

namespace {

// The inodes of the sockets among the descriptors of `pid`.
std::set<unsigned long> socketInodes(pid_t pid) {
    std::set<unsigned long> inodes;
    // With an error code, a directory that cannot be opened gives an empty range instead of
    // throwing.
    std::error_code error;
    const std::string prefix = "socket:[";
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        // A descriptor closed during the walk sets the error and is skipped.
        if (!error && target.rfind(prefix, 0) == 0) {
            // For "socket:[12345]" the number parse stops at the bracket and yields 12345.
            inodes.insert(std::stoul(target.substr(prefix.size())));
        }
    }
    return inodes;
}

}  // namespace

std::vector<std::uint16_t> udpPortsOf(pid_t pid) {
    const std::set<unsigned long> inodes = socketInodes(pid);
    std::set<std::uint16_t> ports;
    std::ifstream table("/proc/" + std::to_string(pid) + "/net/udp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when
        // retrnsmt uid timeout inode ...; local_address is ADDR:PORT in hex.
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        unsigned long inode = 0;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
            inode;
        const std::size_t colon = local.find(':');
        if (fields && colon != std::string::npos && inodes.count(inode) != 0) {
            // The port is hexadecimal: "0100007F:BAC0" gives 47808.
            ports.insert(static_cast<std::uint16_t>(std::stoul(local.substr(colon + 1), nullptr, 16)));
        }
    }
    // The set has already sorted the ports and merged sockets that share one.
    return std::vector<std::uint16_t>(ports.begin(), ports.end());
}

}  // namespace bench
