// The faults a test scripts into the simulator: instances answered with an
// Error, instances never answered, and a fraction of all requests dropped at
// random. Delays are the socket loop's business, as they concern when an
// answer leaves, not what it is.
#pragma once

#include <cstdint>
#include <random>
#include <set>

#include "standin/bacnet/error.h"
#include "standin/bacnet/object_id.h"

namespace sim {

// The error an --error-instance point answers with: a device that cannot
// read one of its points, as real equipment reports a failed sensor.
const bacnet::BacnetError ScriptedError{bacnet::ErrorClass::Device, bacnet::ErrorCode::Other};

enum class FaultAction { Answer, AnswerWithError, Drop };

struct FaultSettings {
    std::set<std::uint32_t> errorInstances;
    std::set<std::uint32_t> dropInstances;
    double dropRate = 0;
};

class FaultPolicy {
public:
    // The seed makes random drops repeatable in tests.
    FaultPolicy(FaultSettings settings, std::uint32_t seed);

    // For a request about `object`; instance faults hold for any object type.
    FaultAction forObject(bacnet::ObjectId object);
    // For a request about no object (Who-Is): only random drops apply.
    FaultAction forAnyRequest();

private:
    FaultSettings settings_;
    std::mt19937 random_;
    std::bernoulli_distribution drop_;
};

}  // namespace sim
