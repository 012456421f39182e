#include "standin/sim/fault_policy.h"

#include <utility>

namespace sim {

FaultPolicy::FaultPolicy(FaultSettings settings, std::uint32_t seed)
    : settings_(std::move(settings)), random_(seed), drop_(settings_.dropRate) {}

std::optional<InstanceFault> FaultPolicy::forObject(bacnet::ObjectId object) {
    const auto scripted = settings_.instanceFaults.find(object.instance);
    // A silent instance stays silent; for the others a random drop comes
    // first, as the datagram would be lost before the device saw it.
    if (scripted != settings_.instanceFaults.end() && scripted->second == InstanceFault::Silence) {
        return InstanceFault::Silence;
    }
    if (dropsAtRandom()) return InstanceFault::Silence;
    if (scripted == settings_.instanceFaults.end()) return std::nullopt;
    return scripted->second;
}

}  // namespace sim
