#include "standin/sim/fault_policy.h"

#include <utility>

namespace sim {

FaultPolicy::FaultPolicy(FaultSettings settings, std::uint32_t seed)
    : settings_(std::move(settings)), random_(seed), drop_(settings_.dropRate) {}

FaultAction FaultPolicy::forObject(bacnet::ObjectId object) {
    if (settings_.dropInstances.count(object.instance) != 0) return FaultAction::Drop;
    if (forAnyRequest() == FaultAction::Drop) return FaultAction::Drop;
    if (settings_.errorInstances.count(object.instance) != 0) return FaultAction::AnswerWithError;
    return FaultAction::Answer;
}

FaultAction FaultPolicy::forAnyRequest() {
    return drop_(random_) ? FaultAction::Drop : FaultAction::Answer;
}

}  // namespace sim
