// The host's BACnet/IP client: one transport (one port) shared by every
// device of the host, one session per device. A session sends one
// confirmed ReadProperty at a time and waits, without retransmitting, for
// its answer; the transport's receiving threads hand each answer to the
// session it answers (see transaction_table.h).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "standin/bacnet/datagram_transport.h"
#include "standin/bacnet/ipv4_endpoint.h"
#include "standin/bacnet/transaction_table.h"
#include "standin/host/bacnet_session.h"

namespace standin {

// What the client and its sessions share; it lives as long as any of them.
struct BacnetIpLink;

class BacnetIpSession : public BacnetSession {
public:
    BacnetIpSession(std::shared_ptr<BacnetIpLink> link, const Ipv4Endpoint& peer,
                    std::chrono::milliseconds apduTimeout);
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

private:
    std::shared_ptr<BacnetIpLink> link_;
    const Ipv4Endpoint peer_;
    const std::chrono::milliseconds apduTimeout_;
    Transaction transaction_;
    // The object of the request in flight, until receive() takes its
    // answer. Like lastFailure_, used by the device's thread only.
    std::optional<bacnet::ObjectId> requested_;
    std::optional<FailedRead> lastFailure_;
};

class BacnetIpClient : public BacnetClient {
public:
    explicit BacnetIpClient(std::shared_ptr<DatagramTransport> transport);
    // Sessions still open keep the transport and go on working.
    ~BacnetIpClient() override;

    BacnetIpClient(const BacnetIpClient&) = delete;
    BacnetIpClient& operator=(const BacnetIpClient&) = delete;

    // `address` is "IPv4" or "IPv4:PORT", port 47808 by default; null when
    // it is malformed or not one station's address.
    std::unique_ptr<BacnetSession> openSession(const std::string& address,
                                               std::chrono::milliseconds apduTimeout) override;
    // The same for a parsed address; null when it is not one station's.
    std::unique_ptr<BacnetIpSession> openSession(const Ipv4Endpoint& peer,
                                                 std::chrono::milliseconds apduTimeout);

private:
    std::shared_ptr<BacnetIpLink> link_;
};

}  // namespace standin
