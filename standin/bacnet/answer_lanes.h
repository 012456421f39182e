// Which of the host's receiving sockets an answer comes in on. The host's
// one UDP port is bound by several sockets (SO_REUSEPORT) so that several
// threads can take answers off it at once, each from a queue of its own.
// The kernel would spread datagrams over them by a hash with a secret
// seed; a classic BPF program attached to the group picks the socket from
// the answer itself instead: its invoke ID modulo the number of sockets.
// A waiting session thus knows, from its own invoke ID, which socket to
// read.
#pragma once

#include <linux/filter.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace standin {

// Every answer (Complex-ACK, Simple-ACK, Error, Reject, Abort) carries its
// invoke ID in the second octet of its APDU.
inline std::size_t answerLane(std::uint8_t invokeId, std::size_t lanes) { return invokeId % lanes; }

// The program, for SO_ATTACH_REUSEPORT_CBPF. It reads the UDP payload: the
// 4 octets of BVLC, the NPDU (its control octet says whether a destination
// and a source specifier and a hop count follow, and their address
// lengths), then the APDU's second octet. A network layer message gives a
// socket number out of range, which lets the kernel fall back to its hash;
// one too short for its fields gives socket 0.
std::vector<sock_filter> answerLaneProgram(std::uint32_t lanes);

}  // namespace standin
