#include "standin/bacnet/codec/standard_names.h"

#include <array>
#include <cstdint>

namespace bacnet {

namespace {

// Each table is indexed by the standard's value; an empty entry is a value
// the standard has withdrawn.
template <std::size_t N>
std::string lookUp(const std::array<const char*, N>& names, std::uint32_t value) {
    if (value < N && names[value][0] != '\0') {
        return names[value];
    }
    return std::to_string(value);
}

// BACnetErrorClass (clause 21).
constexpr std::array<const char*, 8> kErrorClassNames = {
    "device", "object", "property", "resources", "security", "services", "vt", "communication",
};

// BACnetErrorCode (clause 21), up to the values of protocol revision 22;
// 33 was withdrawn.
constexpr std::array<const char*, 137> kErrorCodeNames = {
    "other",                                    // 0
    "authentication-failed",                    // 1
    "configuration-in-progress",                // 2
    "device-busy",                              // 3
    "dynamic-creation-not-supported",           // 4
    "file-access-denied",                       // 5
    "incompatible-security-levels",             // 6
    "inconsistent-parameters",                  // 7
    "inconsistent-selection-criterion",         // 8
    "invalid-data-type",                        // 9
    "invalid-file-access-method",               // 10
    "invalid-file-start-position",              // 11
    "invalid-operator-name",                    // 12
    "invalid-parameter-data-type",              // 13
    "invalid-time-stamp",                       // 14
    "key-generation-error",                     // 15
    "missing-required-parameter",               // 16
    "no-objects-of-specified-type",             // 17
    "no-space-for-object",                      // 18
    "no-space-to-add-list-element",             // 19
    "no-space-to-write-property",               // 20
    "no-vt-sessions-available",                 // 21
    "property-is-not-a-list",                   // 22
    "object-deletion-not-permitted",            // 23
    "object-identifier-already-exists",         // 24
    "operational-problem",                      // 25
    "password-failure",                         // 26
    "read-access-denied",                       // 27
    "security-not-supported",                   // 28
    "service-request-denied",                   // 29
    "timeout",                                  // 30
    "unknown-object",                           // 31
    "unknown-property",                         // 32
    "",                                         // 33
    "unknown-vt-class",                         // 34
    "unknown-vt-session",                       // 35
    "unsupported-object-type",                  // 36
    "value-out-of-range",                       // 37
    "vt-session-already-closed",                // 38
    "vt-session-termination-failure",           // 39
    "write-access-denied",                      // 40
    "character-set-not-supported",              // 41
    "invalid-array-index",                      // 42
    "cov-subscription-failed",                  // 43
    "not-cov-property",                         // 44
    "optional-functionality-not-supported",     // 45
    "invalid-configuration-data",               // 46
    "datatype-not-supported",                   // 47
    "duplicate-name",                           // 48
    "duplicate-object-id",                      // 49
    "property-is-not-an-array",                 // 50
    "abort-buffer-overflow",                    // 51
    "abort-invalid-apdu-in-this-state",         // 52
    "abort-preempted-by-higher-priority-task",  // 53
    "abort-segmentation-not-supported",         // 54
    "abort-proprietary",                        // 55
    "abort-other",                              // 56
    "invalid-tag",                              // 57
    "network-down",                             // 58
    "reject-buffer-overflow",                   // 59
    "reject-inconsistent-parameters",           // 60
    "reject-invalid-parameter-data-type",       // 61
    "reject-invalid-tag",                       // 62
    "reject-missing-required-parameter",        // 63
    "reject-parameter-out-of-range",            // 64
    "reject-too-many-arguments",                // 65
    "reject-undefined-enumeration",             // 66
    "reject-unrecognized-service",              // 67
    "reject-proprietary",                       // 68
    "reject-other",                             // 69
    "unknown-device",                           // 70
    "unknown-route",                            // 71
    "value-not-initialized",                    // 72
    "invalid-event-state",                      // 73
    "no-alarm-configured",                      // 74
    "log-buffer-full",                          // 75
    "logged-value-purged",                      // 76
    "no-property-specified",                    // 77
    "not-configured-for-triggered-logging",     // 78
    "unknown-subscription",                     // 79
    "parameter-out-of-range",                   // 80
    "list-element-not-found",                   // 81
    "busy",                                     // 82
    "communication-disabled",                   // 83
    "success",                                  // 84
    "access-denied",                            // 85
    "bad-destination-address",                  // 86
    "bad-destination-device-id",                // 87
    "bad-signature",                            // 88
    "bad-source-address",                       // 89
    "bad-timestamp",                            // 90
    "cannot-use-key",                           // 91
    "cannot-verify-message-id",                 // 92
    "correct-key-revision",                     // 93
    "destination-device-id-required",           // 94
    "duplicate-message",                        // 95
    "encryption-not-configured",                // 96
    "encryption-required",                      // 97
    "incorrect-key",                            // 98
    "invalid-key-data",                         // 99
    "key-update-in-progress",                   // 100
    "malformed-message",                        // 101
    "not-key-server",                           // 102
    "security-not-configured",                  // 103
    "source-security-required",                 // 104
    "too-many-keys",                            // 105
    "unknown-authentication-type",              // 106
    "unknown-key",                              // 107
    "unknown-key-revision",                     // 108
    "unknown-source-message",                   // 109
    "not-router-to-dnet",                       // 110
    "router-busy",                              // 111
    "unknown-network-message",                  // 112
    "message-too-long",                         // 113
    "security-error",                           // 114
    "addressing-error",                         // 115
    "write-bdt-failed",                         // 116
    "read-bdt-failed",                          // 117
    "register-foreign-device-failed",           // 118
    "read-fdt-failed",                          // 119
    "delete-fdt-entry-failed",                  // 120
    "distribute-broadcast-failed",              // 121
    "unknown-file-size",                        // 122
    "abort-apdu-too-long",                      // 123
    "abort-application-exceeded-reply-time",    // 124
    "abort-out-of-resources",                   // 125
    "abort-tsm-timeout",                        // 126
    "abort-window-size-out-of-range",           // 127
    "file-full",                                // 128
    "inconsistent-configuration",               // 129
    "inconsistent-object-type",                 // 130
    "internal-error",                           // 131
    "not-configured",                           // 132
    "out-of-memory",                            // 133
    "value-too-long",                           // 134
    "abort-insufficient-security",              // 135
    "abort-security-error",                     // 136
};

// BACnetRejectReason (clause 21).
constexpr std::array<const char*, 10> kRejectReasonNames = {
    "other",
    "buffer-overflow",
    "inconsistent-parameters",
    "invalid-parameter-data-type",
    "invalid-tag",
    "missing-required-parameter",
    "parameter-out-of-range",
    "too-many-arguments",
    "undefined-enumeration",
    "unrecognized-service",
};

// BACnetAbortReason (clause 21).
constexpr std::array<const char*, 12> kAbortReasonNames = {
    "other",
    "buffer-overflow",
    "invalid-apdu-in-this-state",
    "preempted-by-higher-priority-task",
    "segmentation-not-supported",
    "security-error",
    "insufficient-security",
    "window-size-out-of-range",
    "application-exceeded-reply-time",
    "out-of-resources",
    "tsm-timeout",
    "apdu-too-long",
};

// Application tag numbers (clause 20.2.1.4), named after their datatypes.
constexpr std::array<const char*, 13> kApplicationTagNames = {
    "null",   "boolean",      "unsigned",          "signed",     "real",
    "double", "octet-string", "character-string",  "bit-string", "enumerated",
    "date",   "time",         "object-identifier",
};

// BACnetObjectType (clause 21), the types of protocol revision 14.
constexpr std::array<const char*, 55> kObjectTypeNames = {
    "analog-input",            // 0
    "analog-output",           // 1
    "analog-value",            // 2
    "binary-input",            // 3
    "binary-output",           // 4
    "binary-value",            // 5
    "calendar",                // 6
    "command",                 // 7
    "device",                  // 8
    "event-enrollment",        // 9
    "file",                    // 10
    "group",                   // 11
    "loop",                    // 12
    "multi-state-input",       // 13
    "multi-state-output",      // 14
    "notification-class",      // 15
    "program",                 // 16
    "schedule",                // 17
    "averaging",               // 18
    "multi-state-value",       // 19
    "trend-log",               // 20
    "life-safety-point",       // 21
    "life-safety-zone",        // 22
    "accumulator",             // 23
    "pulse-converter",         // 24
    "event-log",               // 25
    "global-group",            // 26
    "trend-log-multiple",      // 27
    "load-control",            // 28
    "structured-view",         // 29
    "access-door",             // 30
    "timer",                   // 31
    "access-credential",       // 32
    "access-point",            // 33
    "access-rights",           // 34
    "access-user",             // 35
    "access-zone",             // 36
    "credential-data-input",   // 37
    "network-security",        // 38
    "bitstring-value",         // 39
    "characterstring-value",   // 40
    "date-pattern-value",      // 41
    "date-value",              // 42
    "datetime-pattern-value",  // 43
    "datetime-value",          // 44
    "integer-value",           // 45
    "large-analog-value",      // 46
    "octetstring-value",       // 47
    "positive-integer-value",  // 48
    "time-pattern-value",      // 49
    "time-value",              // 50
    "notification-forwarder",  // 51
    "alert-enrollment",        // 52
    "channel",                 // 53
    "lighting-output",         // 54
};

}  // namespace

std::string nameOf(ErrorClass errorClass) {
    return lookUp(kErrorClassNames, static_cast<std::uint32_t>(errorClass));
}
std::string nameOf(ErrorCode errorCode) {
    return lookUp(kErrorCodeNames, static_cast<std::uint32_t>(errorCode));
}
std::string nameOf(RejectReason reason) {
    return lookUp(kRejectReasonNames, static_cast<std::uint32_t>(reason));
}
std::string nameOf(AbortReason reason) {
    return lookUp(kAbortReasonNames, static_cast<std::uint32_t>(reason));
}
std::string nameOf(ApplicationTag tag) {
    return lookUp(kApplicationTagNames, static_cast<std::uint32_t>(tag));
}
std::string nameOf(BACnetObjectType objectType) {
    return lookUp(kObjectTypeNames, objectType);
}

}  // namespace bacnet
