/*
 * Classifies a failed read and puts it into words. kindOf reduces the variant to a plain
 * enumeration, which nameOf and isAnswered then work on, while describe goes back to the variant
 * because it needs the details each cause carries. The functions keep no state, so a new cause has
 * to be added to each of them by hand.
 */
#include "standin/bacnet/client/read_failure.h"

#include <type_traits>

#include "standin/bacnet/codec/standard_names.h"

namespace standin {

ReadFailureKind kindOf(const ReadFailure& failure) {
    return std::visit(
        [](const auto& cause) {
            using Cause = std::decay_t<decltype(cause)>;
            if constexpr (std::is_same_v<Cause, TimedOut>) {
                return ReadFailureKind::TimeOut;
            } else if constexpr (std::is_same_v<Cause, ErrorAnswered>) {
                return ReadFailureKind::Error;
            } else if constexpr (std::is_same_v<Cause, Rejected>) {
                return ReadFailureKind::Reject;
            } else if constexpr (std::is_same_v<Cause, Aborted>) {
                return ReadFailureKind::Abort;
            } else if constexpr (std::is_same_v<Cause, WrongValueType>) {
                return ReadFailureKind::WrongValueType;
            } else if constexpr (std::is_same_v<Cause, UndecodableValue>) {
                return ReadFailureKind::UndecodableValue;
            } else if constexpr (std::is_same_v<Cause, SendFailed>) {
                return ReadFailureKind::SendFailed;
            } else {
                // Stops the build when the variant gains a cause without a branch above, which
                // would otherwise be counted as cancelled.
                static_assert(std::is_same_v<Cause, Cancelled>, "every cause has its kind");
                return ReadFailureKind::Cancelled;
            }
        },
        failure);
}

// Returns string literals, so the pointer stays valid for the whole run and the caller frees
// nothing.
const char* nameOf(ReadFailureKind kind) {
    switch (kind) {
        case ReadFailureKind::TimeOut:
            return "time-out";
        case ReadFailureKind::Error:
            return "error";
        case ReadFailureKind::Reject:
            return "reject";
        case ReadFailureKind::Abort:
            return "abort";
        case ReadFailureKind::WrongValueType:
            return "wrong-value-type";
        case ReadFailureKind::UndecodableValue:
            return "undecodable-value";
        case ReadFailureKind::SendFailed:
            return "send-failed";
        case ReadFailureKind::Cancelled:
            return "cancelled";
    }
    // Reached only by a value outside the enumeration, such as a cast integer. With no default
    // case above, compilers that check switches over enumerations can point out a missing kind.
    return "unknown";
}

bool isAnswered(ReadFailureKind kind) {
    switch (kind) {
        case ReadFailureKind::Error:
        case ReadFailureKind::Reject:
        case ReadFailureKind::Abort:
        case ReadFailureKind::WrongValueType:
        case ReadFailureKind::UndecodableValue:
            return true;
        // These three say nothing about what the equipment would have answered: no reply counted,
        // no request went out, or the wait was ended early.
        case ReadFailureKind::TimeOut:
        case ReadFailureKind::SendFailed:
        case ReadFailureKind::Cancelled:
            return false;
    }
    return false;
}

std::string describe(const ReadFailure& failure) {
    // The return type is spelled out because std::visit needs the same one for every cause, and
    // some branches return a literal while others build a string.
    return std::visit(
        [](const auto& cause) -> std::string {
            using Cause = std::decay_t<decltype(cause)>;
            if constexpr (std::is_same_v<Cause, TimedOut>) {
                const std::string wait = std::to_string(cause.after.count()) + " ms";
                // The time is that of one try, not the total: 4 tries of 3000 ms stand for 12000
                // ms of waiting. A count of 0 reads like a single try.
                return cause.tries <= 1
                           ? "time-out after " + wait
                           : "time-out after " + std::to_string(cause.tries) + " tries of " + wait;
            } else if constexpr (std::is_same_v<Cause, ErrorAnswered>) {
                return "error " + bacnet::nameOf(cause.error.errorClass) + "/" +
                       bacnet::nameOf(cause.error.errorCode);
            } else if constexpr (std::is_same_v<Cause, Rejected>) {
                return "reject " + bacnet::nameOf(cause.reason);
            } else if constexpr (std::is_same_v<Cause, Aborted>) {
                return "abort " + bacnet::nameOf(cause.reason);
            } else if constexpr (std::is_same_v<Cause, WrongValueType>) {
                return "wrong value type " + bacnet::nameOf(cause.tag);
            } else if constexpr (std::is_same_v<Cause, UndecodableValue>) {
                return "undecodable value";
            } else if constexpr (std::is_same_v<Cause, SendFailed>) {
                return "send failed: " + cause.reason;
            } else {
                // Takes whatever is left, which the static_assert in kindOf holds to Cancelled
                // alone.
                return "cancelled";
            }
        },
        failure);
}

// Adds the point to the cause's own text, so a change of wording in the overload above shows here
// too.
std::string describe(const FailedRead& failed) {
    return describe(failed.cause) + " at " + bacnet::nameOf(failed.objectType) + " " +
           std::to_string(failed.instance);
}

}  // namespace standin
