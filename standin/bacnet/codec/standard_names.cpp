/*
 * Turns the numeric values of several BACnet enumerations into the standard's text names, and into
 * plain decimal digits where a value has no name. The type of the argument picks the nameOf
 * overload, the overload picks a table and widens the value to 32 bits, and lookUp does the rest.
 * Engineering units take one more step, a search of a short list of high values, before they reach
 * the same lookUp. The tables are compile-time constants and no call changes any state, so calls
 * may come in any order. In the indexed tables a name's position is its number, so inserting or
 * removing an entry in the middle renames every value after it.
 */
#include "standin/bacnet/codec/standard_names.h"

#include <array>
#include <cstdint>

namespace bacnet {

namespace {

// Each table is indexed by the standard's value; an empty entry is a value
// the standard has withdrawn.
template <std::size_t N>
std::string lookUp(const std::array<const char*, N>& names, std::uint32_t value) {
    // The order of the two tests matters: value < N must hold before names[value] is read, since
    // std::array's operator[] does no range check of its own and && stops at the first false. The
    // second test looks at the first character only, so an entry has to point at a string, if only
    // an empty one. N is taken from the declared size of the table. Declaring more entries than
    // are listed would still compile, but it would fill the rest with null pointers, which this
    // test would dereference; listing too many does not compile. Change the size and the list
    // together.
    if (value < N && names[value][0] != '\0') {
        // The table's pointer becomes a std::string here, so the caller gets its own copy and may
        // alter it or keep it without touching the table. Error code 31 passes both tests, as 31
        // is below 137 and the entry has text, and returns "unknown-object".
        return names[value];
    }
    // Two kinds of value end here: those past the end of the table, and those whose entry is
    // empty. Error code 137 fails the range test and gives "137"; the withdrawn error code 33 is
    // in range but has no name, and gives "33". An unknown number is therefore an ordinary result
    // and not an error, the text still tells a reader which value it was, and lookUp does not
    // return an empty string.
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

// BACnetEngineeringUnits (clause 21), up to the values of protocol
// revision 22: every value below 255 has a name.
constexpr std::array<const char*, 255> kEngineeringUnitsNames = {
    "square-meters",                           // 0
    "square-feet",                             // 1
    "milliamperes",                            // 2
    "amperes",                                 // 3
    "ohms",                                    // 4
    "volts",                                   // 5
    "kilovolts",                               // 6
    "megavolts",                               // 7
    "volt-amperes",                            // 8
    "kilovolt-amperes",                        // 9
    "megavolt-amperes",                        // 10
    "volt-amperes-reactive",                   // 11
    "kilovolt-amperes-reactive",               // 12
    "megavolt-amperes-reactive",               // 13
    "degrees-phase",                           // 14
    "power-factor",                            // 15
    "joules",                                  // 16
    "kilojoules",                              // 17
    "watt-hours",                              // 18
    "kilowatt-hours",                          // 19
    "btus",                                    // 20
    "therms",                                  // 21
    "ton-hours",                               // 22
    "joules-per-kilogram-dry-air",             // 23
    "btus-per-pound-dry-air",                  // 24
    "cycles-per-hour",                         // 25
    "cycles-per-minute",                       // 26
    "hertz",                                   // 27
    "grams-of-water-per-kilogram-dry-air",     // 28
    "percent-relative-humidity",               // 29
    "millimeters",                             // 30
    "meters",                                  // 31
    "inches",                                  // 32
    "feet",                                    // 33
    "watts-per-square-foot",                   // 34
    "watts-per-square-meter",                  // 35
    "lumens",                                  // 36
    "luxes",                                   // 37
    "foot-candles",                            // 38
    "kilograms",                               // 39
    "pounds-mass",                             // 40
    "tons",                                    // 41
    "kilograms-per-second",                    // 42
    "kilograms-per-minute",                    // 43
    "kilograms-per-hour",                      // 44
    "pounds-mass-per-minute",                  // 45
    "pounds-mass-per-hour",                    // 46
    "watts",                                   // 47
    "kilowatts",                               // 48
    "megawatts",                               // 49
    "btus-per-hour",                           // 50
    "horsepower",                              // 51
    "tons-refrigeration",                      // 52
    "pascals",                                 // 53
    "kilopascals",                             // 54
    "bars",                                    // 55
    "pounds-force-per-square-inch",            // 56
    "centimeters-of-water",                    // 57
    "inches-of-water",                         // 58
    "millimeters-of-mercury",                  // 59
    "centimeters-of-mercury",                  // 60
    "inches-of-mercury",                       // 61
    "degrees-celsius",                         // 62
    "degrees-kelvin",                          // 63
    "degrees-fahrenheit",                      // 64
    "degree-days-celsius",                     // 65
    "degree-days-fahrenheit",                  // 66
    "years",                                   // 67
    "months",                                  // 68
    "weeks",                                   // 69
    "days",                                    // 70
    "hours",                                   // 71
    "minutes",                                 // 72
    "seconds",                                 // 73
    "meters-per-second",                       // 74
    "kilometers-per-hour",                     // 75
    "feet-per-second",                         // 76
    "feet-per-minute",                         // 77
    "miles-per-hour",                          // 78
    "cubic-feet",                              // 79
    "cubic-meters",                            // 80
    "imperial-gallons",                        // 81
    "liters",                                  // 82
    "us-gallons",                              // 83
    "cubic-feet-per-minute",                   // 84
    "cubic-meters-per-second",                 // 85
    "imperial-gallons-per-minute",             // 86
    "liters-per-second",                       // 87
    "liters-per-minute",                       // 88
    "us-gallons-per-minute",                   // 89
    "degrees-angular",                         // 90
    "degrees-celsius-per-hour",                // 91
    "degrees-celsius-per-minute",              // 92
    "degrees-fahrenheit-per-hour",             // 93
    "degrees-fahrenheit-per-minute",           // 94
    "no-units",                                // 95
    "parts-per-million",                       // 96
    "parts-per-billion",                       // 97
    "percent",                                 // 98
    "percent-per-second",                      // 99
    "per-minute",                              // 100
    "per-second",                              // 101
    "psi-per-degree-fahrenheit",               // 102
    "radians",                                 // 103
    "revolutions-per-minute",                  // 104
    "currency1",                               // 105
    "currency2",                               // 106
    "currency3",                               // 107
    "currency4",                               // 108
    "currency5",                               // 109
    "currency6",                               // 110
    "currency7",                               // 111
    "currency8",                               // 112
    "currency9",                               // 113
    "currency10",                              // 114
    "square-inches",                           // 115
    "square-centimeters",                      // 116
    "btus-per-pound",                          // 117
    "centimeters",                             // 118
    "pounds-mass-per-second",                  // 119
    "delta-degrees-fahrenheit",                // 120
    "delta-degrees-kelvin",                    // 121
    "kilohms",                                 // 122
    "megohms",                                 // 123
    "millivolts",                              // 124
    "kilojoules-per-kilogram",                 // 125
    "megajoules",                              // 126
    "joules-per-degree-kelvin",                // 127
    "joules-per-kilogram-degree-kelvin",       // 128
    "kilohertz",                               // 129
    "megahertz",                               // 130
    "per-hour",                                // 131
    "milliwatts",                              // 132
    "hectopascals",                            // 133
    "millibars",                               // 134
    "cubic-meters-per-hour",                   // 135
    "liters-per-hour",                         // 136
    "kilowatt-hours-per-square-meter",         // 137
    "kilowatt-hours-per-square-foot",          // 138
    "megajoules-per-square-meter",             // 139
    "megajoules-per-square-foot",              // 140
    "watts-per-square-meter-degree-kelvin",    // 141
    "cubic-feet-per-second",                   // 142
    "percent-obscuration-per-foot",            // 143
    "percent-obscuration-per-meter",           // 144
    "milliohms",                               // 145
    "megawatt-hours",                          // 146
    "kilo-btus",                               // 147
    "mega-btus",                               // 148
    "kilojoules-per-kilogram-dry-air",         // 149
    "megajoules-per-kilogram-dry-air",         // 150
    "kilojoules-per-degree-kelvin",            // 151
    "megajoules-per-degree-kelvin",            // 152
    "newton",                                  // 153
    "grams-per-second",                        // 154
    "grams-per-minute",                        // 155
    "tons-per-hour",                           // 156
    "kilo-btus-per-hour",                      // 157
    "hundredths-seconds",                      // 158
    "milliseconds",                            // 159
    "newton-meters",                           // 160
    "millimeters-per-second",                  // 161
    "millimeters-per-minute",                  // 162
    "meters-per-minute",                       // 163
    "meters-per-hour",                         // 164
    "cubic-meters-per-minute",                 // 165
    "meters-per-second-per-second",            // 166
    "amperes-per-meter",                       // 167
    "amperes-per-square-meter",                // 168
    "ampere-square-meters",                    // 169
    "farads",                                  // 170
    "henrys",                                  // 171
    "ohm-meters",                              // 172
    "siemens",                                 // 173
    "siemens-per-meter",                       // 174
    "teslas",                                  // 175
    "volts-per-degree-kelvin",                 // 176
    "volts-per-meter",                         // 177
    "webers",                                  // 178
    "candelas",                                // 179
    "candelas-per-square-meter",               // 180
    "degrees-kelvin-per-hour",                 // 181
    "degrees-kelvin-per-minute",               // 182
    "joule-seconds",                           // 183
    "radians-per-second",                      // 184
    "square-meters-per-newton",                // 185
    "kilograms-per-cubic-meter",               // 186
    "newton-seconds",                          // 187
    "newtons-per-meter",                       // 188
    "watts-per-meter-per-degree-kelvin",       // 189
    "microsiemens",                            // 190
    "cubic-feet-per-hour",                     // 191
    "us-gallons-per-hour",                     // 192
    "kilometers",                              // 193
    "micrometers",                             // 194
    "grams",                                   // 195
    "milligrams",                              // 196
    "milliliters",                             // 197
    "milliliters-per-second",                  // 198
    "decibels",                                // 199
    "decibels-millivolt",                      // 200
    "decibels-volt",                           // 201
    "millisiemens",                            // 202
    "watt-hours-reactive",                     // 203
    "kilowatt-hours-reactive",                 // 204
    "megawatt-hours-reactive",                 // 205
    "millimeters-of-water",                    // 206
    "per-mille",                               // 207
    "grams-per-gram",                          // 208
    "kilograms-per-kilogram",                  // 209
    "grams-per-kilogram",                      // 210
    "milligrams-per-gram",                     // 211
    "milligrams-per-kilogram",                 // 212
    "grams-per-milliliter",                    // 213
    "grams-per-liter",                         // 214
    "milligrams-per-liter",                    // 215
    "micrograms-per-liter",                    // 216
    "grams-per-cubic-meter",                   // 217
    "milligrams-per-cubic-meter",              // 218
    "micrograms-per-cubic-meter",              // 219
    "nanograms-per-cubic-meter",               // 220
    "grams-per-cubic-centimeter",              // 221
    "becquerels",                              // 222
    "kilobecquerels",                          // 223
    "megabecquerels",                          // 224
    "gray",                                    // 225
    "milligray",                               // 226
    "microgray",                               // 227
    "sieverts",                                // 228
    "millisieverts",                           // 229
    "microsieverts",                           // 230
    "microsieverts-per-hour",                  // 231
    "decibels-a",                              // 232
    "nephelometric-turbidity-unit",            // 233
    "ph",                                      // 234
    "grams-per-square-meter",                  // 235
    "minutes-per-degree-kelvin",               // 236
    "ohm-meter-squared-per-meter",             // 237
    "ampere-seconds",                          // 238
    "volt-ampere-hours",                       // 239
    "kilovolt-ampere-hours",                   // 240
    "megavolt-ampere-hours",                   // 241
    "volt-ampere-hours-reactive",              // 242
    "kilovolt-ampere-hours-reactive",          // 243
    "megavolt-ampere-hours-reactive",          // 244
    "volt-square-hours",                       // 245
    "ampere-square-hours",                     // 246
    "joule-per-hours",                         // 247
    "cubic-feet-per-day",                      // 248
    "cubic-meters-per-day",                    // 249
    "watt-hours-per-cubic-meter",              // 250
    "joules-per-cubic-meter",                  // 251
    "mole-percent",                            // 252
    "pascal-seconds",                          // 253
    "million-standard-cubic-feet-per-minute",  // 254
};

// The units the standard added above its first 255, in the range it keeps
// for itself among the values others may use.
struct ExtendedUnits {
    // Holds the enumeration value itself, not a position, so entries may leave gaps and stand in
    // any order. It has the same type as the parameter of engineeringUnitsName, so the two compare
    // without any conversion.
    std::uint32_t value;
    // Points at a string literal, which lives as long as the program, so nothing has to free it.
    // This text does not pass through lookUp and its test for an empty entry: whatever stands here
    // is what the caller gets, so an entry needs a real, non-null name.
    const char* name;
};
// A list of pairs is used because these values are far apart from the others: a table indexed by
// value would need 47816 slots to hold these seven names. The numbering has a gap, as 47813 has no
// entry and so comes out as its digits. The array takes its length from the list, so a new pair
// needs no count to be changed, unlike the indexed tables above. Values should stay unique, since
// the search stops at the first match and a second pair with the same value would never be
// reached.
constexpr ExtendedUnits kExtendedEngineeringUnits[] = {
    {47808, "standard-cubic-feet-per-day"}, {47809, "million-standard-cubic-feet-per-day"},
    {47810, "thousand-cubic-feet-per-day"}, {47811, "thousand-standard-cubic-feet-per-day"},
    {47812, "pounds-mass-per-day"},         {47814, "millirems"},
    {47815, "millirems-per-hour"},
};

}  // namespace

// The cast is needed because a scoped enumeration does not convert to an integer by itself, and
// lookUp works on plain numbers. The enumerators must therefore carry the standard's values, or
// the wrong name is picked without any warning. Class 2 gives "property" and class 7, the last
// entry, gives "communication"; from 8 upwards the digits are returned, which covers the classes
// that vendors may define from 64 on.
std::string nameOf(ErrorClass errorClass) {
    return lookUp(kErrorClassNames, static_cast<std::uint32_t>(errorClass));
}
// Many of these names resemble reject and abort reasons but have numbers of their own. Error code
// 59 is "reject-buffer-overflow" and 51 is "abort-buffer-overflow", while the reject reason and
// the abort reason called "buffer-overflow" are both 1. A reason must therefore not be cast to an
// ErrorCode to get its name. Codes from 137 upwards come back as digits, and vendors' own codes,
// which start at 256, are among them.
std::string nameOf(ErrorCode errorCode) {
    return lookUp(kErrorCodeNames, static_cast<std::uint32_t>(errorCode));
}
// Completes the path of a received Reject-PDU: decodeRejectApdu casts the third octet straight to
// RejectReason without checking its range, so a value with no enumerator can arrive here. That is
// valid for an enumeration with a fixed underlying type, and the bounds test in lookUp deals with
// it: octet 4 gives "invalid-tag", octet 200 gives "200". The ten names follow the enumerators of
// RejectReason from 0 to 9, so a reason added there needs its name added at the same position, and
// until then it shows as a number.
std::string nameOf(RejectReason reason) {
    return lookUp(kRejectReasonNames, static_cast<std::uint32_t>(reason));
}
// Some texts here equal those of reject reasons: 0 is "other" and 1 is "buffer-overflow" in both
// tables. The string alone does not tell an abort from a reject, so a caller that reports both has
// to say which one it means. The numbers do not run in parallel beyond that: 4 is
// "segmentation-not-supported" here but "invalid-tag" for a reject. The last name is 11,
// "apdu-too-long", and from 12 on the digits are returned.
std::string nameOf(AbortReason reason) {
    return lookUp(kAbortReasonNames, static_cast<std::uint32_t>(reason));
}
// Covers application tags, whose number alone fixes the datatype; a context tag's number has a
// meaning that depends on the service, so it must not be named through this table. Tag 0 yields
// the four letters "null", which is the name of the Null datatype and does not mean that a name
// was missing. Tag 12 gives "object-identifier", the last name; 13 to 15, which the standard
// reserves, come out as digits.
std::string nameOf(ApplicationTag tag) {
    return lookUp(kApplicationTagNames, static_cast<std::uint32_t>(tag));
}
// No cast is written here, as the argument converts to the 32-bit parameter implicitly; if
// BACnetObjectType became a scoped enumeration, this line would need the same static_cast as the
// overloads above. The table ends sooner than the standard's current list, so a later standard
// type such as 55 gives "55", just as a vendor's type, numbered from 128 up, gives its digits.
// Type 8 gives "device". To name further types, append them in order without skipping a number,
// using an empty entry for any gap, and raise the array size to match.
std::string nameOf(BACnetObjectType objectType) {
    return lookUp(kObjectTypeNames, objectType);
}
// Takes a plain number and has a name of its own, since a nameOf overload for std::uint32_t would
// say nothing about which enumeration the number belongs to. Two sources are joined here: the
// sparse high values first, then the table of values 0 to 254. Their ranges do not overlap, so the
// order does not affect the result today, but a low value added to the extended list would hide
// the name in the table. Zero is a real unit, "square-meters"; a quantity without a unit is 95,
// "no-units", so an unset number must not be passed as if it meant none.
std::string engineeringUnitsName(std::uint32_t units) {
    // Every ordinary unit goes through this whole loop before it reaches the table, which costs
    // seven comparisons and is small beside building the string. A plain linear scan also means
    // that the list need not be sorted. Elements are taken by const reference, so no pair is
    // copied.
    for (const ExtendedUnits& extended : kExtendedEngineeringUnits) {
        // Only an exact match counts; there is no rounding to a nearby value and no range test.
        // For 47814 the first five pairs fail and the sixth matches, giving "millirems". For 47813
        // all seven fail and the loop simply ends.
        if (extended.value == units) {
            // Returning at once leaves the indexed table out of it, as it has no slot for such a
            // value; lookUp would turn 47808 into the digits "47808". As in lookUp, the conversion
            // to std::string gives the caller a separate copy.
            return extended.name;
        }
    }
    // Reached by every value that the extended list does not hold. Below 255 the number is the
    // index, so 62 gives "degrees-celsius" and 254 gives the last name in the table. From 255 up
    // the digits are returned: 255 gives "255", and 47813, the gap in the extended list, gives
    // "47813". A unit defined by a vendor is thus still reported by its number.
    return lookUp(kEngineeringUnitsNames, units);
}

}  // namespace bacnet
