// zevo-host probe against bacnet-sim with each fault: the faulty point's
// line says why, every other point shows the simulator's --values, and the
// exit status says whether all 23 answered.
#include <gtest/gtest.h>

#include <json/json.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/BACnetEnums.h"
#include "tests/faults/loopback_host.h"
#include "tests/faults/runner_process.h"
#include "tests/faults/simulator.h"
#include "tests/support/scratch_directory.h"

namespace faults {
namespace {

using namespace std::chrono_literals;

// Every point fixed, binary inputs alternating, analog inputs of exact
// binary fractions so that their shortest text is the file's.
const char* const kValues = R"({
  "3:3000253": 1, "3:3000254": 0, "3:3000255": 1, "3:3000256": 0, "3:3000257": 1,
  "3:3000258": 0, "3:3000259": 1, "3:3000260": 0, "3:3000261": 1, "3:3000262": 0,
  "3:3000263": 1, "3:3000264": 0, "3:3000265": 1, "3:3000266": 0, "3:3000267": 1,
  "3:3000268": 0, "3:3000269": 1, "3:3000270": 0, "3:3000271": 1,
  "0:3000244": 21.5, "0:3000245": 45.25, "0:3000246": -4, "0:3000247": 1234.125
})";

// The lines of the 23 points as the values file has them, in poll order.
std::vector<std::string> pointLines() {
    std::vector<std::string> lines;
    for (std::uint32_t instance = 3000253; instance <= 3000271; ++instance) {
        lines.push_back("binary-input " + std::to_string(instance) +
                        ((instance - 3000253) % 2 == 0 ? " active" : " inactive"));
    }
    for (const char* line : {"analog-input 3000244 21.5", "analog-input 3000245 45.25",
                             "analog-input 3000246 -4", "analog-input 3000247 1234.125"}) {
        lines.push_back(line);
    }
    return lines;
}

struct Probed {
    std::optional<int> status;
    std::vector<std::string> out;
};

Probed probe(unsigned short port, const std::vector<std::string>& options, const std::string& stderrPath) {
    // Long enough that a loaded machine never times out an answer that
    // comes.
    std::vector<std::string> arguments = {"probe", loopbackAddress(port), "--timeout-ms", "1000"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const auto runner = startRunner(arguments, stderrPath, true);
    Probed probed;
    while (const auto line = runner->readLine(30s)) {
        probed.out.push_back(*line);
    }
    probed.status = runner->waitForExit(30s);
    return probed;
}

TEST(Probe, EachFaultShowsOnItsPointAndTheOtherValuesAreTheSimulators) {
    struct Case {
        std::vector<std::string> fault;
        // The faulty point's place in poll order and its line.
        std::size_t position;
        std::string line;
    };
    const std::string timeOut = " time-out after 1000 ms";
    const Case cases[] = {
        {{"--drop-instance", "3000258"}, 5, "binary-input 3000258" + timeOut},
        {{"--error-instance", "3000245"}, 20, "analog-input 3000245 error device/other"},
        {{"--reject-instance", "3000253"}, 0, "binary-input 3000253 reject other"},
        {{"--abort-instance", "3000247"}, 22, "analog-input 3000247 abort other"},
        // Cut short behind a consistent length: the request's own ACK, whose
        // value does not decode.
        {{"--truncate-instance", "3000260"}, 7, "binary-input 3000260 undecodable value"},
        {{"--wrong-invoke-id-instance", "3000244"}, 19, "analog-input 3000244" + timeOut},
        {{"--other-port-instance", "3000271"}, 18, "binary-input 3000271" + timeOut},
        {{"--wrong-type-instance", "0:3000246"}, 21, "analog-input 3000246 wrong value type unsigned"},
        {{"--wrong-type-instance", "3:3000254"}, 1, "binary-input 3000254 wrong value type real"},
    };
    testing_support::ScratchDirectory scratch;
    const std::string values = scratch.write("values.json", kValues);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault[0]);
        std::vector<std::string> options = {"--bind", "127.0.0.1:0", "--values", values};
        options.insert(options.end(), c.fault.begin(), c.fault.end());
        const Simulator equipment(options);
        ASSERT_NE(equipment.port(), 0);
        const Probed probed = probe(equipment.port(), {}, scratch.file("stderr.txt"));
        EXPECT_EQ(probed.status, 1);
        std::vector<std::string> expected = pointLines();
        expected[c.position] = c.line;
        ASSERT_GE(probed.out.size(), expected.size());
        EXPECT_EQ(std::vector<std::string>(probed.out.begin(), probed.out.begin() + expected.size()),
                  expected);
    }
}

// Equipment that answers nothing: the first point's time-out and a check of
// its Device object tell it, and the other 22 points are not asked for
// (each would cost its own time-out). A point that one equipment alone
// drops is no such sign: the case of --drop-instance above reads on.
TEST(Probe, ADeadAddressIsToldByOnePointAndTheOthersAreNotAsked) {
    testing_support::ScratchDirectory scratch;
    const std::string log = scratch.file("requests.jsonl");
    const Simulator equipment({"--bind", "127.0.0.1:0", "--drop-rate", "1", "--log", log});
    ASSERT_NE(equipment.port(), 0);

    const Probed probed = probe(equipment.port(), {}, scratch.file("stderr.txt"));
    EXPECT_EQ(probed.status, 1);
    std::vector<std::string> expected = pointLines();
    expected[0] = "binary-input 3000253 time-out after 1000 ms";
    for (std::size_t k = 1; k < expected.size(); ++k) {
        expected[k] = expected[k].substr(0, expected[k].rfind(' ')) + " not read: no answer";
    }
    EXPECT_EQ(probed.out, expected);

    const std::vector<std::string> requests = testing_support::fileLines(log);
    EXPECT_FALSE(requests.empty());
    for (const std::string& line : requests) {
        Json::Value request;
        std::istringstream(line) >> request;
        const int type = request["objectType"].asInt();
        const bool firstPoint = type == OBJECT_BINARY_INPUT && request["instance"].asUInt() == 3000253;
        const bool deviceName = type == OBJECT_DEVICE && request["property"].asInt() == PROP_OBJECT_NAME;
        EXPECT_TRUE(firstPoint || deviceName) << line;
    }
}

TEST(Probe, AllPointsAndTheDevicesNamesAnsweredExitZero) {
    testing_support::ScratchDirectory scratch;
    const Simulator equipment({"--bind", "127.0.0.1:0", "--values", scratch.write("values.json", kValues)});
    ASSERT_NE(equipment.port(), 0);

    const Probed text = probe(equipment.port(), {}, scratch.file("stderr.txt"));
    EXPECT_EQ(text.status, 0);
    const std::vector<std::string> points = pointLines();
    ASSERT_EQ(text.out.size(), points.size() + 3);
    EXPECT_EQ(std::vector<std::string>(text.out.begin(), text.out.begin() + points.size()), points);
    const char* const names[] = {"object-name ", "vendor-name ", "model-name "};
    for (std::size_t k = 0; k < 3; ++k) {
        const std::string& line = text.out[points.size() + k];
        EXPECT_EQ(line.rfind(names[k], 0), 0u) << line;
        EXPECT_GT(line.size(), std::string(names[k]).size()) << line;
    }

    // The same pass as JSON: each point's value as the file has it.
    const Probed json = probe(equipment.port(), {"--json"}, scratch.file("stderr.txt"));
    EXPECT_EQ(json.status, 0);
    ASSERT_EQ(json.out.size(), points.size() + 3);
    Json::Value file;
    std::istringstream(kValues) >> file;
    for (std::size_t k = 0; k < points.size(); ++k) {
        Json::Value line;
        std::istringstream(json.out[k]) >> line;
        const bool binary = line["object"].asString() == "binary-input";
        const Json::Value& given = file[(binary ? "3:" : "0:") + line["instance"].asString()];
        ASSERT_FALSE(given.isNull()) << json.out[k];
        if (binary) {
            EXPECT_EQ(line["value"].asString(), given.asInt() == 1 ? "active" : "inactive") << json.out[k];
        } else {
            EXPECT_EQ(line["value"].asDouble(), given.asDouble()) << json.out[k];
        }
    }
    Json::Value name;
    std::istringstream(json.out[points.size()]) >> name;
    EXPECT_EQ(name["property"].asString(), "object-name");
    EXPECT_TRUE(name["value"].isString());
}

}  // namespace
}  // namespace faults
