/*
 * Builds the simulator's command line, binding each option to a field of SimOptions. Values are
 * converted and range-checked by small parsers as they are taken, and the faults of instances and
 * points are collected through callbacks into the shared fault settings. The grammar keeps
 * pointers and references into the caller's options, so that object must stay in place until
 * parsing is over.
 */
#include "standin/sim/sim_options.h"

#include <cstdint>
#include <limits>

#include "standin/bacnet/codec/object_id.h"
#include "standin/command_line/option_values.h"
#include "standin/sim/equipment_points.h"
#include "standin/sim/point_values.h"

namespace sim {

using standin::converted;

namespace {

// Shared by the device instance and the faults by instance, so both accept the same range. An
// instance need not exist in the equipment: only the number is checked.
std::uint32_t parseInstance(const std::string& text) {
    return static_cast<std::uint32_t>(standin::wholeNumber(text, 0, bacnet::kMaxObjectInstance));
}

// The help text quotes the defaults from options as they stand now, so options must still hold its
// defaults when this runs.
void declareDeviceOptions(standin::CommandLineGrammar& grammar, SimOptions& options) {
    grammar.addOptions()("bind", converted(&options.bind, standin::ipv4Endpoint)->value_name("IPv4:PORT"),
                         ("the address and UDP port to serve, port 0 for any free one; default " +
                          standin::toString(options.bind))
                             .c_str())(
        "values",
        converted(&options.valuesFile, [](const std::string& path) { return path; })->value_name("FILE"),
        "a JSON map from \"TYPE:INSTANCE\" to a point's fixed value; a point not named follows a slowly "
        "changing pattern")(
        "device-instance", converted(&options.deviceInstance, parseInstance)->value_name("N"),
        ("the Device object's instance, 0 to 4194303; default " + std::to_string(options.deviceInstance))
            .c_str())(
        "log", converted(&options.logFile, [](const std::string& path) { return path; })->value_name("FILE"),
        "one JSON line per ReadProperty received, the file emptied at start; default none");
}

// These settings apply whatever instance is asked for, unlike the fault tables below.
void declareRandomFaults(standin::CommandLineGrammar& grammar, SimOptions& options) {
    grammar.addOptions("Faults of every request")(
        "drop-rate", converted(&options.faults.dropRate, standin::fraction)->value_name("P"),
        "leave that fraction (0 to 1) of all requests unanswered, at random; default 0")(
        "delay-ms",
        converted(&options.delay,
                  [](const std::string& text) {
                      // The bound is checked before the conversion to milliseconds, so a negative
                      // or excessive delay never reaches options.
                      return std::chrono::milliseconds(standin::wholeNumber(text, 0, kMaxDelayMs));
                  })
            ->value_name("N"),
        "send every answer N ms late, 0 to 3600000; default 0")(
        "seed",
        converted(&options.seed,
                  [](const std::string& text) {
                      // The cast loses nothing, as wholeNumber() is given the largest 32-bit value
                      // as its upper limit.
                      return static_cast<std::uint32_t>(
                          standin::wholeNumber(text, 0, std::numeric_limits<std::uint32_t>::max()));
                  })
            ->value_name("N"),
        "seed the random drops with N, 0 to 4294967295, so that the same requests go unanswered in every "
        "run; default a fresh seed each run");
}

// Ties an option's name to the fault it sets and to its help text. Declaring the options and
// wording the conflict error both read this table, so a new row is enough to offer another fault
// on the command line.
struct InstanceFaultOption {
    const char* name;
    InstanceFault fault;
    const char* meaning;
};

// One row per fault; the option may be given for any number of instances.
const InstanceFaultOption kInstanceFaultOptions[] = {
    {"drop-instance", InstanceFault::Silence, "leave its ReadProperty unanswered"},
    {"error-instance", InstanceFault::Error, "answer it with Error device/other"},
    {"reject-instance", InstanceFault::Reject, "answer it with Reject, reason other"},
    {"abort-instance", InstanceFault::Abort, "answer it with Abort from the server, reason other"},
    {"truncate-instance", InstanceFault::TruncatedAck,
     "answer it with the Complex-ACK cut short by two octets"},
    {"wrong-invoke-id-instance", InstanceFault::WrongInvokeId,
     "answer it with the Complex-ACK for the next invoke ID"},
    {"other-port-instance", InstanceFault::OtherPort, "answer it with the Complex-ACK from another UDP port"},
};

// The reverse lookup, used to name the option that claimed an instance first. It gives an empty
// name for a fault without a row, so each fault that can be stored needs one.
std::string optionOf(InstanceFault fault) {
    for (const InstanceFaultOption& option : kInstanceFaultOptions) {
        if (option.fault == fault) {
            return option.name;
        }
    }
    return "";
}

// One fault per instance: which of two would win is anybody's guess.
void addInstanceFaults(FaultSettings& faults, const InstanceFaultOption& option,
                       const std::vector<std::uint32_t>& instances) {
    // emplace() leaves an existing entry untouched and returns it, which is how the error can name
    // the earlier option. If instance 5 already has drop-instance, giving it error-instance is
    // refused with "instance 5 already has --drop-instance". Repeating the same option for the
    // same instance is refused as well.
    for (const std::uint32_t instance : instances) {
        const auto added = faults.instanceFaults.emplace(instance, option.fault);
        if (!added.second) {
            throw standin::UsageError("--" + std::string(option.name) + " '" + std::to_string(instance) +
                                      "': instance " + std::to_string(instance) + " already has --" +
                                      optionOf(added.first->second) + "; one fault per instance");
        }
    }
}

void declareInstanceFaults(standin::CommandLineGrammar& grammar, SimOptions& options) {
    auto add = grammar.addOptions(
        "Faults of one instance N, whatever its object type; each may be given for several instances");
    for (const InstanceFaultOption& option : kInstanceFaultOptions) {
        // Capturing option by reference outlives the loop, because it refers to a row of the
        // constant table and not to a loop copy. The faults reference points into the caller's
        // options.
        std::function<void(const std::vector<std::uint32_t>&)> take =
            [&faults = options.faults, &option](const std::vector<std::uint32_t>& instances) {
                addInstanceFaults(faults, option, instances);
            };
        // Instances are parsed singly by parseInstance, then handed to take as a list.
        add(option.name, standin::convertedList(take, parseInstance)->value_name("N"), option.meaning);
    }
}

// An input of the equipment, "TYPE:INSTANCE" as in the values file.
std::uint32_t parseInput(const std::string& text) {
    // Being well formed is not enough: "3:5" parses, but is refused below unless the equipment has
    // that input. The two messages tell a typing mistake from a wrong point.
    const auto point = parsePointName(text);
    if (!point) {
        throw standin::RefusedValue("not TYPE:INSTANCE");
    }
    if (!isEquipmentPoint(*point)) {
        throw standin::RefusedValue(
            "not an input of this equipment (analog inputs 0:" + std::to_string(kFirstAnalogInput) +
            " to 0:" + std::to_string(kLastAnalogInput) + ", binary inputs 3:" +
            std::to_string(kFirstBinaryInput) + " to 3:" + std::to_string(kLastBinaryInput) + ")");
    }
    // Type and instance share one number, the type above the 22 instance bits: 3:3000253 becomes 3
    // * 4194304 + 3000253 = 15583165. An analog and a binary input with equal instances therefore
    // stay distinct, which a bare instance would not ensure.
    return bacnet::packObjectId(*point);
}

// Kept apart from the faults by instance, so a point may have a wrong type and its instance
// another fault as well. Naming a point twice raises no error here.
void declarePointFaults(standin::CommandLineGrammar& grammar, SimOptions& options) {
    std::function<void(const std::vector<std::uint32_t>&)> take =
        [&faults = options.faults](const std::vector<std::uint32_t>& points) {
            faults.wrongTypePoints.insert(points.begin(), points.end());
        };
    grammar.addOptions("Faults of one point, named TYPE:INSTANCE; each may be given for several points")(
        "wrong-type-instance", standin::convertedList(take, parseInput)->value_name("TYPE:INSTANCE"),
        "answer its present-value in the datatype of the other kind of input: an analog input's (0:...) as "
        "Unsigned, a binary input's (3:...) as REAL, in ReadProperty and ReadPropertyMultiple alike");
}

}  // namespace

// Only declares the options; options receives the user's values when the returned grammar is used
// to parse. The caller owns the grammar and must not let it outlive options while it can still
// parse.
std::unique_ptr<standin::CommandLineGrammar> simCommandLine(SimOptions& options) {
    auto grammar = std::make_unique<standin::CommandLineGrammar>(
        "bacnet-sim", std::vector<std::string>{"[OPTION]..."},
        "Play BACnet/IP equipment with the points a vatu_korm1 device polls, and the\n"
        "faults a test scripts. Print \"listening IPv4:PORT\" once serving.");
    declareDeviceOptions(*grammar, options);
    declareRandomFaults(*grammar, options);
    declareInstanceFaults(*grammar, options);
    declarePointFaults(*grammar, options);
    return grammar;
}

}  // namespace sim
