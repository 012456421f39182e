/*
 * Reads a device's time-out and retry count from JSON, taking the default for null and throwing
 * the matching problem text for a value outside the header's limits.
 */
#include "standin/host/apdu_timeout.h"

#include <stdexcept>
#include <string>

namespace standin {

std::string apduTimeoutProblem() {
    return "apduTimeoutMs: expected a positive whole number of milliseconds, at most " +
           std::to_string(kMaxApduTimeoutMs);
}

std::string apduRetriesProblem() {
    return "apduRetries: expected a whole number from 0 to " + std::to_string(kMaxApduRetries);
}

std::chrono::milliseconds readApduTimeout(const Json::Value& value) {
    if (value.isNull()) {
        return std::chrono::milliseconds(kDefaultApduTimeoutMs);
    }
    // isUInt goes first because asUInt itself throws for a negative number. Of whole numbers,
    // 60000 passes, while 0 and 60001 are refused.
    if (!value.isUInt() || !isApduTimeoutMs(value.asUInt())) {
        throw std::invalid_argument(apduTimeoutProblem());
    }
    return std::chrono::milliseconds(value.asUInt());
}

unsigned readApduRetries(const Json::Value& value) {
    if (value.isNull()) {
        return kDefaultApduRetries;
    }
    // Unlike the time-out, 0 is valid here: one try and no more.
    if (!value.isUInt() || !isApduRetries(value.asUInt())) {
        throw std::invalid_argument(apduRetriesProblem());
    }
    return value.asUInt();
}

}  // namespace standin
