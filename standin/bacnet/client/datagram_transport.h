// Where the host's BACnet/IP datagrams go out and come in, whatever carries
// them (UDP, or memory in tests): the host's own port, read at all times for
// what no device waits for (I-Am, strays), and one channel per device,
// connected to its equipment, on which that device's thread sends and waits.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "standin/bacnet/client/ipv4_endpoint.h"
#include "standin/bacnet/codec/bytes.h"

namespace standin {

// Called for every datagram that comes to the transport's own port and no
// channel takes, on the transport's receiving thread, in the order they
// came. `datagram` is valid for the call only. It must not block: the
// datagrams behind it wait meanwhile.
using DatagramHandler = std::function<void(const Ipv4Endpoint& from, bacnet::ConstBytes datagram)>;

// Whether a datagram went out; when it did not, what stopped it, in the
// system's words, for the person who reads why a device failed.
struct SendResult {
    std::string failure;
    explicit operator bool() const { return failure.empty(); }
};

// How a wait on a channel ended.
struct ChannelReceipt {
    enum class Kind {
        // A datagram from the peer: `size` octets of the caller's buffer
        // (cut to the buffer's size).
        Datagram,
        TimedOut,
        // cancel() was called.
        Cancelled,
        // The system refused to go on (a port unreachable reported as a
        // refused connection, say): `failure` in its words.
        Failed,
    };
    Kind kind = Kind::TimedOut;
    std::size_t size = 0;
    std::string failure;

    // Each kind with what it carries, and nothing it does not.
    static ChannelReceipt datagram(std::size_t size) { return {Kind::Datagram, size, {}}; }
    static ChannelReceipt timedOut() { return {Kind::TimedOut, 0, {}}; }
    static ChannelReceipt cancelled() { return {Kind::Cancelled, 0, {}}; }
    static ChannelReceipt failed(std::string failure) { return {Kind::Failed, 0, std::move(failure)}; }
};

// One device's line to its equipment: the datagrams of that one address and
// port come in here and nowhere else, and only the device's thread sends
// and waits on it.
class PeerChannel {
public:
    virtual ~PeerChannel() = default;

    virtual SendResult send(bacnet::ConstBytes datagram) = 0;

    // Waits for the next datagram from the peer until `deadline`; one that
    // came before is taken even when the deadline has passed. From the
    // device's thread.
    virtual ChannelReceipt receive(bacnet::MutableBytes buffer,
                                   std::chrono::steady_clock::time_point deadline) = 0;

    // Ends a receive() in progress at once, and every later one, with
    // Cancelled. Safe from any thread while the channel exists.
    virtual void cancel() = 0;
    virtual bool cancelled() const = 0;

    // The address and port the channel sends from.
    virtual Ipv4Endpoint localEndpoint() const = 0;
};

class DatagramTransport {
public:
    // Stops receiving: returns once no call of the handler is in progress.
    // Channels must be gone before.
    virtual ~DatagramTransport() = default;

    // Starts the transport's receiving thread, which hands every datagram
    // to `handler` from then on, whether anyone waits for it or not, until
    // the transport is destroyed. Called once; datagrams that come before
    // wait for it in the transport.
    virtual void receive(DatagramHandler handler) = 0;

    // Sends one datagram from the transport's own port. Safe from any
    // thread, while others receive included.
    virtual SendResult send(const Ipv4Endpoint& to, bacnet::ConstBytes datagram) = 0;

    // A channel to `peer`, sending from this transport's own address and
    // port when `fromOwnPort` (one channel per peer at most), else from a
    // port of its own on the same address. Throws std::runtime_error with
    // the system's reason when it cannot be opened (no descriptor left,
    // say). Safe from any thread.
    virtual std::unique_ptr<PeerChannel> connect(const Ipv4Endpoint& peer, bool fromOwnPort) = 0;

    // The address and port this transport receives on.
    virtual Ipv4Endpoint localEndpoint() const = 0;
};

}  // namespace standin
