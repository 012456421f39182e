// How long one try of a device's confirmed request waits for its answer,
// and how often it is tried again after a time-out (3 by default, the
// standard's number of APDU retries). A stop of a device ends its wait at
// once; without that it would wait out (retries + 1) time-outs, so both
// are bounded: a minute is generous for one try on any BACnet/IP network.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include <json/value.h>

namespace standin {

constexpr std::uint32_t kDefaultApduTimeoutMs = 3000;
constexpr std::uint32_t kMaxApduTimeoutMs = 60000;
constexpr std::uint32_t kDefaultApduRetries = 3;
constexpr std::uint32_t kMaxApduRetries = 10;

// Whether a configured "apduTimeoutMs" is one the host takes.
constexpr bool isApduTimeoutMs(std::uint64_t milliseconds) {
    return milliseconds >= 1 && milliseconds <= kMaxApduTimeoutMs;
}

// Whether a configured "apduRetries" is one the host takes.
constexpr bool isApduRetries(std::uint64_t retries) {
    return retries <= kMaxApduRetries;
}

// What is wrong with a configured value that is none of those, told in
// the same words by the configuration's check and by the device.
std::string apduTimeoutProblem();
std::string apduRetriesProblem();

// A device entry's "apduTimeoutMs" and "apduRetries", the default when
// null; throw std::invalid_argument with the problem above otherwise.
std::chrono::milliseconds readApduTimeout(const Json::Value& value);
unsigned readApduRetries(const Json::Value& value);

}  // namespace standin
