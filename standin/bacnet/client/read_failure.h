// Why a ReadProperty request of the host got no value: what the host tells
// a person about a device that fails, in the standard's words.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>

#include "host/BACnetEnums.h"
#include "standin/bacnet/codec/abort.h"
#include "standin/bacnet/codec/error.h"
#include "standin/bacnet/codec/reject.h"
#include "standin/bacnet/codec/tags.h"

namespace standin {

// No answer to any try of the request, each waiting `after`. A reply the
// client drops (from another port, with another invoke ID, cut short) ends
// here too: it is no answer.
struct TimedOut {
    std::chrono::milliseconds after{0};
    unsigned tries = 1;
    bool operator==(const TimedOut& other) const { return after == other.after && tries == other.tries; }
};

struct ErrorAnswered {
    bacnet::BacnetError error;
    bool operator==(const ErrorAnswered& other) const { return error == other.error; }
};

struct Rejected {
    bacnet::RejectReason reason = bacnet::RejectReason::Other;
    bool operator==(const Rejected& other) const { return reason == other.reason; }
};

struct Aborted {
    bacnet::AbortReason reason = bacnet::AbortReason::Other;
    bool operator==(const Aborted& other) const { return reason == other.reason; }
};

// A Complex-ACK whose value is not of the property's datatype, such as an
// Unsigned for an analog input's present-value.
struct WrongValueType {
    bacnet::ApplicationTag tag = bacnet::ApplicationTag::Null;
    bool operator==(const WrongValueType& other) const { return tag == other.tag; }
};

// A Complex-ACK of the request whose value does not decode (a value of a
// datatype the host does not know, a constructed value, a list).
struct UndecodableValue {
    bool operator==(const UndecodableValue&) const { return true; }
};

// The request did not go out; `reason` is what stopped it.
struct SendFailed {
    std::string reason;
    bool operator==(const SendFailed& other) const { return reason == other.reason; }
};

// The wait was ended by BacnetIpSession::cancel(): the device is being shut
// down, and its equipment is not at fault.
struct Cancelled {
    bool operator==(const Cancelled&) const { return true; }
};

using ReadFailure = std::variant<TimedOut, ErrorAnswered, Rejected, Aborted, WrongValueType, UndecodableValue,
                                 SendFailed, Cancelled>;

// The kinds of failure, a small fixed set to count failures by.
enum class ReadFailureKind {
    TimeOut,
    Error,
    Reject,
    Abort,
    WrongValueType,
    UndecodableValue,
    SendFailed,
    Cancelled
};

ReadFailureKind kindOf(const ReadFailure& failure);
// "time-out", "error", "reject", "abort", "wrong-value-type",
// "undecodable-value", "send-failed", "cancelled".
const char* nameOf(ReadFailureKind kind);

// Whether the equipment answered, but not with a value the device can use
// (an Error, Reject or Abort, a wrong value type, an undecodable value),
// rather than not at all (a time-out, a send the kernel refused).
bool isAnswered(ReadFailureKind kind);

// "time-out after 3000 ms" (one try), "time-out after 4 tries of 3000 ms",
// "error object/unknown-object", "reject unrecognized-service", "abort
// segmentation-not-supported", "wrong value type unsigned", "undecodable
// value", "send failed: Network is unreachable", "cancelled".
std::string describe(const ReadFailure& failure);

// A failed request and the point it asked for.
struct FailedRead {
    BACnetObjectType objectType = OBJECT_ANALOG_INPUT;
    std::uint32_t instance = 0;
    ReadFailure cause;

    bool operator==(const FailedRead& other) const {
        return objectType == other.objectType && instance == other.instance && cause == other.cause;
    }
};

// "time-out after 3000 ms at binary-input 3000258".
std::string describe(const FailedRead& failed);

}  // namespace standin
