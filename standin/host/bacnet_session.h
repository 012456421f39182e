// The seam between the host's BACnet device base and the BACnet/IP client.
//
// A device talks to its equipment through one session: one confirmed
// ReadProperty at a time, answered or timed out (after its retries) before
// the next is sent. The host's client hands out sessions with a socket of
// their own each; tests hand out scripted ones.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/BACnetEnums.h"
#include "standin/bacnet/client/read_failure.h"

namespace standin {

class BacnetSession {
public:
    virtual ~BacnetSession() = default;

    // Sends one ReadProperty request; false when it could not be sent.
    virtual bool sendReadProperty(BACnetObjectType objectType, std::uint32_t instance,
                                  BACNET_PROPERTY_ID property, std::uint32_t arrayIndex) = 0;

    // Waits for the answer to the request last sent, sending it again after
    // each time-out as often as the session's retries allow. The present
    // value as its raw 32 bits (a binary input's Enumerated as the integer, an
    // analog input's REAL as its IEEE 754 bit pattern), or nothing when no
    // usable answer came in time. Never throws.
    virtual std::optional<std::uint32_t> receive() = 0;

    // Why the last sendReadProperty() failed, or why the receive() after it
    // gave nothing; nothing once a value came. Kept until the next request,
    // for the host to say why a device fails.
    virtual std::optional<FailedRead> lastFailure() const = 0;

    // Ends a wait in receive() at once, with nothing, and refuses every
    // later request: the host calls it, from any thread, before it
    // destroys the device, so that the device's thread is not held up by a
    // time-out on its way out.
    virtual void cancel() = 0;
};

class BacnetClient {
public:
    virtual ~BacnetClient() = default;

    // A session with the equipment at `address` ("IPv4" or "IPv4:PORT",
    // port 47808 by default), each try of a request waiting `apduTimeout`
    // and `apduRetries` tries after the first; null when the address cannot
    // be used. Throws std::runtime_error with the system's reason when its
    // socket cannot be opened (no descriptor left, say).
    virtual std::unique_ptr<BacnetSession> openSession(const std::string& address,
                                                       std::chrono::milliseconds apduTimeout,
                                                       unsigned apduRetries) = 0;
};

}  // namespace standin
