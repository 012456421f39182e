// One queued rule evaluation that the host submits in a batch after a round.
// The host fills these; a device only counts and forwards them.
#pragma once

#include <string>

#include "host/host_api.h"

struct ZEVO_HOST_API rule_value {
    std::string ruleId;
    std::string signalId;
    std::string value;
    std::string description;
    int level = 0;
};
