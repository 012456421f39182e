// The host's BACnet/IP client: one transport (the host's port) shared by
// every device of the host, one session per device with a channel of its
// own, connected to its equipment (datagram_transport.h). A session sends
// one confirmed ReadProperty at a time, waits on its own channel for the
// answer, and sends the same request again, with the same invoke ID,
// after each time-out as often as its retries allow.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "standin/bacnet/client/datagram_transport.h"
#include "standin/bacnet/client/ipv4_endpoint.h"
#include "standin/bacnet/client/reply_check.h"
#include "standin/host/bacnet_session.h"

namespace standin {

// What the client and its sessions share; it lives as long as any of them.
struct BacnetIpLink;

// How long each try of a request waits, and how many tries follow the
// first.
struct ApduTiming {
    std::chrono::milliseconds timeout{3000};
    unsigned retries = 3;
};

class BacnetIpSession : public BacnetSession {
public:
    // Over `channel` to `peer`, which sends from the host's own port when
    // `onHostPort` (claimed in the link's peer table, given back here).
    BacnetIpSession(std::shared_ptr<BacnetIpLink> link, const Ipv4Endpoint& peer, ApduTiming timing,
                    bool onHostPort, std::unique_ptr<PeerChannel> channel);
    // Safe while a request is in flight: its answer is then dropped.
    ~BacnetIpSession() override;

    BacnetIpSession(const BacnetIpSession&) = delete;
    BacnetIpSession& operator=(const BacnetIpSession&) = delete;

    bool sendReadProperty(BACnetObjectType objectType, std::uint32_t instance, BACNET_PROPERTY_ID property,
                          std::uint32_t arrayIndex) override;
    std::optional<std::uint32_t> receive() override;
    // The answer's value as it came, for a property that is not a present
    // value (a Device object's names): of the datatype expectedTag() gives.
    std::optional<bacnet::ApplicationValue> receiveValue();
    std::optional<FailedRead> lastFailure() const override { return lastFailure_; }

    // Ends a wait in receive() at once, with nothing, and every later one:
    // later requests are refused. For a device that is being shut down
    // while its thread may wait; safe from any thread.
    void cancel() override;

    const Ipv4Endpoint& peer() const { return peer_; }
    // The address and port its requests leave from.
    Ipv4Endpoint localEndpoint() const { return channel_->localEndpoint(); }

private:
    // A ReadProperty request datagram: well under the smallest APDU limit.
    static constexpr std::size_t kRequestCapacity = 64;

    // Waits for the answer to `read`, trying again after each time-out.
    ReadOutcome awaitAnswer(const OutstandingRead& read);
    // Gives the invoke ID of the request in flight back.
    void endRequest();

    const std::shared_ptr<BacnetIpLink> link_;
    const Ipv4Endpoint peer_;
    const ApduTiming timing_;
    // Whether this session sends from the host's own port (the first of
    // its peer does).
    const bool onHostPort_;
    const std::unique_ptr<PeerChannel> channel_;
    // Everything below is the device's thread's alone: the request in
    // flight until receive() ends its wait, its datagram for the retries,
    // and why the last request got no value.
    std::optional<OutstandingRead> inFlight_;
    std::array<std::uint8_t, kRequestCapacity> request_{};
    std::size_t requestLength_ = 0;
    std::optional<FailedRead> lastFailure_;
};

class BacnetIpClient : public BacnetClient {
public:
    // Takes the transport's own port for what no session's channel takes
    // (I-Am answers, strays): each datagram there goes to `unclaimed`, on
    // the transport's receiving thread, or is dropped as it is read.
    explicit BacnetIpClient(std::shared_ptr<DatagramTransport> transport, DatagramHandler unclaimed = {});
    // Sessions still open keep the transport and go on working.
    ~BacnetIpClient() override;

    BacnetIpClient(const BacnetIpClient&) = delete;
    BacnetIpClient& operator=(const BacnetIpClient&) = delete;

    // `address` is "IPv4" or "IPv4:PORT", port 47808 by default; null when
    // it is malformed or not one station's address.
    std::unique_ptr<BacnetSession> openSession(const std::string& address,
                                               std::chrono::milliseconds apduTimeout,
                                               unsigned apduRetries) override;
    // The same for a parsed address; null when it is not one station's.
    std::unique_ptr<BacnetIpSession> openSession(const Ipv4Endpoint& peer, ApduTiming timing);

private:
    std::shared_ptr<BacnetIpLink> link_;
};

}  // namespace standin
