/*
 * Decides whether a request about an object is answered normally, left unanswered or given its
 * scripted fault, and converts present values to a mismatched datatype.
 */
#include "standin/sim/fault_policy.h"

#include <cmath>
#include <limits>
#include <utility>

namespace sim {

// The distribution reads settings_, as the parameter is already moved from; settings_ must stay
// declared before drop_. The rate must lie between 0 and 1.
FaultPolicy::FaultPolicy(FaultSettings settings, std::uint32_t seed)
    : settings_(std::move(settings)), random_(seed), drop_(settings_.dropRate) {}

std::optional<InstanceFault> FaultPolicy::forObject(bacnet::ObjectId object) {
    const auto scripted = settings_.instanceFaults.find(object.instance);
    // A silent instance stays silent; for the others a random drop comes
    // first, as the datagram would be lost before the device saw it.
    if (scripted != settings_.instanceFaults.end() && scripted->second == InstanceFault::Silence) {
        // Returning before the random draw keeps requests to silent instances from shifting the
        // seeded drop sequence.
        return InstanceFault::Silence;
    }
    if (dropsAtRandom()) {
        return InstanceFault::Silence;
    }
    if (scripted == settings_.instanceFaults.end()) {
        return std::nullopt;
    }
    return scripted->second;
}

bacnet::ApplicationValue inTheWrongType(const bacnet::ApplicationValue& presentValue) {
    if (const auto* real = std::get_if<bacnet::Real>(&presentValue)) {
        const double value = real->value;
        // The negated form also catches NaN, for which a plain value <= 0 would be false.
        if (!(value > 0)) {
            return bacnet::Unsigned{0};
        }
        // Capped before the cast, which would otherwise wrap; below the cap 21.5 becomes 22.
        if (value >= std::numeric_limits<std::uint32_t>::max()) {
            return bacnet::Unsigned{std::numeric_limits<std::uint32_t>::max()};
        }
        return bacnet::Unsigned{static_cast<std::uint32_t>(std::llround(value))};
    }
    if (const auto* state = std::get_if<bacnet::Enumerated>(&presentValue)) {
        return bacnet::Real{static_cast<float>(state->value)};
    }
    return presentValue;
}

}  // namespace sim
