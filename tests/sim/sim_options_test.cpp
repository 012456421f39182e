// The simulator's command line: what each option sets, and a message naming
// the option for every misuse.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "standin/command_line/command_line_run.h"
#include "standin/sim/sim_options.h"

namespace sim {
namespace {

// Parses into a local that the command line is bound to, so the caller gets back what the options
// wrote. EXPECT is used because ASSERT cannot return from a non-void function; a UsageError would
// escape from here and fail the calling test.
SimOptions parseSimOptions(const std::vector<std::string>& arguments) {
    SimOptions options;
    EXPECT_EQ(standin::parseArguments(*simCommandLine(options), arguments), standin::CommandLineRequest::Run);
    return options;
}

TEST(SimOptions, DefaultsToTheStandardPortOnLoopback) {
    const SimOptions options = parseSimOptions({});
    // Compared as text, so one check covers address and port; 47808 is 0xBAC0, the registered
    // BACnet/IP port.
    EXPECT_EQ(standin::toString(options.bind), "127.0.0.1:47808");
    EXPECT_EQ(options.deviceInstance, kDefaultDeviceInstance);
    EXPECT_FALSE(options.valuesFile);
    EXPECT_FALSE(options.logFile);
    EXPECT_TRUE(options.faults.instanceFaults.empty());
    EXPECT_EQ(options.faults.dropRate, 0);
    EXPECT_EQ(options.delay.count(), 0);
    EXPECT_FALSE(options.seed);
}

TEST(SimOptions, TakesEveryOptionAndRepeatsTheInstanceFaults) {
    // Some values sit at an edge: 4194302 is one below the largest instance accepted, 4294967295
    // is the largest 32-bit seed, and port 0 has to be accepted. Two options come twice, to show
    // that a repeat adds to the earlier value and does not replace it.
    const SimOptions options = parseSimOptions({
        "--bind",
        "0.0.0.0:0",
        "--values",
        "v.json",
        "--device-instance",
        "4194302",
        "--error-instance",
        "3000245",
        "--error-instance",
        "3000253",
        "--drop-instance",
        "3000246",
        "--reject-instance",
        "3000247",
        "--abort-instance",
        "3000254",
        "--truncate-instance",
        "3000255",
        "--wrong-invoke-id-instance",
        "3000256",
        "--other-port-instance",
        "3000257",
        "--drop-rate",
        "0.25",
        "--delay-ms",
        "1500",
        "--seed",
        "4294967295",
        "--log",
        "requests.jsonl",
        "--wrong-type-instance",
        "0:3000244",
        "--wrong-type-instance",
        "3:3000271",
    });
    EXPECT_EQ(standin::toString(options.bind), "0.0.0.0:0");
    EXPECT_EQ(options.valuesFile, "v.json");
    EXPECT_EQ(options.deviceInstance, 4194302u);
    // The instance is the key, so it can hold one fault only. Comparing whole maps also catches a
    // fault too many.
    const std::map<std::uint32_t, InstanceFault> faults = {
        {3000245, InstanceFault::Error},         {3000253, InstanceFault::Error},
        {3000246, InstanceFault::Silence},       {3000247, InstanceFault::Reject},
        {3000254, InstanceFault::Abort},         {3000255, InstanceFault::TruncatedAck},
        {3000256, InstanceFault::WrongInvokeId}, {3000257, InstanceFault::OtherPort},
    };
    EXPECT_EQ(options.faults.instanceFaults, faults);
    // 0.25 is exact in binary, so plain equality holds.
    EXPECT_EQ(options.faults.dropRate, 0.25);
    EXPECT_EQ(options.delay.count(), 1500);
    EXPECT_EQ(options.seed, 4294967295u);
    EXPECT_EQ(options.logFile, "requests.jsonl");
    // These points are kept apart from the instance faults and keyed by type and instance packed
    // together: 0:3000244 is analog input 3000244, 3:3000271 is binary input 3000271.
    EXPECT_EQ(options.faults.wrongTypePoints,
              (std::set<std::uint32_t>{bacnet::packObjectId({OBJECT_ANALOG_INPUT, 3000244}),
                                       bacnet::packObjectId({OBJECT_BINARY_INPUT, 3000271})}));
}

TEST(SimOptions, RefusesMisuseNamingTheOption) {
    struct BadUsage {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Limits are probed one past the end: 65536 for the port, 4194304 (2^22) for an instance,
    // 4294967296 (2^32) for the seed, 3600001 for a delay of at most an hour. A number too wide
    // for 64 bits must still be reported as too large, not as malformed. 'nan' is there because it
    // compares false with both ends of a range, and ' 0.5' because the C number parsers skip
    // leading blanks. A second fault on instance 7 is refused even when it is the same fault.
    const BadUsage cases[] = {
        {{"--port", "1"}, "unrecognised option '--port'"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"--log"}, "the required argument for option '--log' is missing"},
        {{"--log", "a", "--log", "b"}, "option '--log' cannot be specified more than once"},
        {{"--bind", "127.0.0.1"}, "--bind '127.0.0.1': not IPv4:PORT"},
        {{"--bind", "localhost:47808"}, "--bind 'localhost:47808': not an IPv4 address"},
        {{"--bind", "::1:47808"}, "--bind '::1:47808': not an IPv4 address"},
        {{"--bind", "127.0.0.1:65536"}, "--bind '127.0.0.1:65536': larger than 65535"},
        {{"--bind", "127.0.0.1:"}, "--bind '127.0.0.1:': not a whole number"},
        {{"--device-instance", "4194304"}, "--device-instance '4194304': larger than 4194303"},
        {{"--error-instance=-1"}, "--error-instance '-1': not a whole number"},
        {{"--drop-instance", "12x"}, "--drop-instance '12x': not a whole number"},
        {{"--wrong-type-instance", "3000244"}, "--wrong-type-instance '3000244': not TYPE:INSTANCE"},
        {{"--wrong-type-instance", "1:3000244"},
         "--wrong-type-instance '1:3000244': not an input of this equipment (analog inputs 0:3000244 to "
         "0:3000247, "
         "binary inputs 3:3000253 to 3:3000271)"},
        {{"--drop-instance", "99999999999999999999999"},
         "--drop-instance '99999999999999999999999': larger than 4194303"},
        {{"--error-instance", "7", "--drop-instance", "7"},
         "--error-instance '7': instance 7 already has --drop-instance; one fault per instance"},
        {{"--error-instance", "7", "--error-instance", "7"},
         "--error-instance '7': instance 7 already has --error-instance; one fault per instance"},
        {{"--drop-rate", "1.5"}, "--drop-rate '1.5': not a fraction from 0 to 1"},
        {{"--drop-rate", "nan"}, "--drop-rate 'nan': not a fraction from 0 to 1"},
        {{"--drop-rate", "0.5x"}, "--drop-rate '0.5x': not a fraction from 0 to 1"},
        {{"--drop-rate", " 0.5"}, "--drop-rate ' 0.5': not a fraction from 0 to 1"},
        {{"--delay-ms", "1e3"}, "--delay-ms '1e3': not a whole number"},
        {{"--seed", "4294967296"}, "--seed '4294967296': larger than 4294967295"},
        {{"--seed", "-1"}, "--seed '-1': not a whole number"},
        {{"--delay-ms", "3600001"}, "--delay-ms '3600001': larger than 3600000"},
    };
    for (const BadUsage& c : cases) {
        // All cases share the lines below, so the trace is what tells which arguments failed.
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        // Fresh options for each case, so that a fault set on instance 7 by one case cannot clash
        // with the next.
        SimOptions options;
        try {
            standin::parseArguments(*simCommandLine(options), c.arguments);
            // Reached only when nothing was thrown; the loop still goes on to the remaining cases.
            ADD_FAILURE() << "accepted";
        } catch (const standin::UsageError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace sim
