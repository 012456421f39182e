// The faults a test scripts into the simulator: a fault for each instance it
// names, and a fraction of all requests dropped at random. Delays are the
// socket loop's business, as they concern when an answer leaves, not what
// it is.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "standin/bacnet/codec/application_value.h"
#include "standin/bacnet/codec/error.h"
#include "standin/bacnet/codec/object_id.h"

namespace sim {

// What a client gets back instead of the answer it asked for: each is a way
// a real network or device lets it down, and each must cost it at most one
// time-out.
enum class InstanceFault {
    Silence,        // no answer at all
    Error,          // kScriptedError
    Reject,         // Reject, reason other
    Abort,          // Abort from the server, reason other
    TruncatedAck,   // a Complex-ACK whose value lacks its last octet
    WrongInvokeId,  // a Complex-ACK for the next invoke ID
    OtherPort,      // the right Complex-ACK, sent from another UDP port
};

// The error an --error-instance point answers with: a device that cannot
// read one of its points, as real equipment reports a failed sensor.
const bacnet::BacnetError kScriptedError{bacnet::ErrorClass::Device, bacnet::ErrorCode::Other};

struct FaultSettings {
    // By instance number, whatever the object type.
    std::map<std::uint32_t, InstanceFault> instanceFaults;
    double dropRate = 0;
    // Points (packed object identifiers) whose present-value comes in a
    // datatype the object does not have.
    std::set<std::uint32_t> wrongTypePoints;
};

// A present value in the datatype the other input type has: an analog
// input's REAL as an Unsigned (rounded, 0 for a negative or NaN), a binary
// input's Enumerated as a REAL, as a confused gateway might answer.
bacnet::ApplicationValue inTheWrongType(const bacnet::ApplicationValue& presentValue);

class FaultPolicy {
public:
    // The seed makes random drops repeatable in tests.
    FaultPolicy(FaultSettings settings, std::uint32_t seed);

    // The fault for a request about `object`; none when it is to be answered
    // as it should be.
    std::optional<InstanceFault> forObject(bacnet::ObjectId object);
    // For requests about no object (Who-Is), about many, or not understood.
    bool dropsAtRandom() { return drop_(random_); }

    bool answersInTheWrongType(bacnet::ObjectId point) const {
        return settings_.wrongTypePoints.count(bacnet::packObjectId(point)) != 0;
    }

private:
    FaultSettings settings_;
    std::mt19937 random_;
    std::bernoulli_distribution drop_;
};

}  // namespace sim
