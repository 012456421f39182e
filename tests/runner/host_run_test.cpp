// A whole host run in this process: the built plug-in loaded by path, its
// devices polling scripted equipment, and what the run leaves behind:
// records, events, history rows and its exit status.
#include <gtest/gtest.h>

#include <json/json.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "acquisition/point_table.h"
#include "standin/history/history_store.h"
#include "standin/history/record_text.h"
#include "standin/runner/host_run.h"
#include "tests/support/history_rows.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/scripted_bacnet.h"

namespace {

using testing_support::fileLines;
using testing_support::savedRecordsHex;

// 0.1f has no exact binary form and 1000000 may be printed with an exponent, so comparing these
// for equality later shows that the JSON text keeps enough digits to give back the same float.
const float kAnalogValues[] = {23.5f, -1.25f, 0.1f, 1000000.0f};

// Scripted equipment behind every address but one, whose session the
// client refuses as it would an address it cannot use.
class RefusingClient : public standin::BacnetClient {
public:
    RefusingClient(testing_support::ScriptedEquipment& equipment, std::string refused)
        : scripted_(equipment), refused_(std::move(refused)) {}

    // A null session makes that device's Init fail, which the exit status cases below rely on.
    std::unique_ptr<standin::BacnetSession> openSession(const std::string& address,
                                                        std::chrono::milliseconds apduTimeout,
                                                        unsigned apduRetries) override {
        return address == refused_ ? nullptr : scripted_.openSession(address, apduTimeout, apduRetries);
    }

private:
    testing_support::ScriptedBacnetClient scripted_;
    std::string refused_;
};

// A line that does not parse fails the test but does not stop it, because a fatal assertion can
// only be used in a function that returns void. The caller then goes on with whatever value was
// read.
Json::Value parsedLine(const std::string& line) {
    Json::Value value;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    EXPECT_TRUE(reader->parse(line.data(), line.data() + line.size(), &value, &errors)) << line << errors;
    return value;
}

// SetUp scripts the equipment and sets the paths, a test adjusts options, run() plays the host to
// its end, and the helpers read back the files it left. The options and files last for the whole
// test, so a second run() in one test meets what the first one left.
class HostRunTest : public testing::Test {
protected:
    void SetUp() override {
        // Every third input is on, starting with the first: 0, 3, 6 and so on up to 18. The tests
        // work out the same pattern again from k % 3.
        for (std::size_t k = 0; k < vatu::kBinaryInputInstances.size(); ++k) {
            equipment.setBinary(vatu::kBinaryInputInstances[k], k % 3 == 0 ? 1 : 0);
        }
        // The same j indexes both arrays, so kAnalogValues needs a value for every analog input
        // instance.
        for (std::size_t j = 0; j < vatu::kAnalogInputInstances.size(); ++j) {
            equipment.setAnalog(vatu::kAnalogInputInstances[j], kAnalogValues[j]);
        }
        options.pluginPath = VATU_KORM1_PLUGIN_PATH;
        options.historyPath = scratch.file("history.db");
        options.recordsPath = scratch.file("records.jsonl");
        options.eventsPath = scratch.file("events.jsonl");
    }

    // One run of the host with `options`, counting its rounds afresh.
    int run(const std::string& config) {
        options.configPath = scratch.write("site.json", config);
        standin::RoundTracker rounds;
        // The host asks this factory for its client and passes the bind address, which is kept so
        // that a test can check what was asked for. No real socket is needed for the polling.
        return standin::runHost(options, rounds, [this](const standin::Ipv4Endpoint& bind) {
            bindAsked = toString(bind);
            return std::make_shared<RefusingClient>(equipment, refusedAddress);
        });
    }

    // The --records lines of one device, parsed.
    std::vector<Json::Value> recordsOf(unsigned dataId) const {
        std::vector<Json::Value> records;
        for (const std::string& line : fileLines(options.recordsPath)) {
            Json::Value record = parsedLine(line);
            if (record["dataId"].asUInt() == dataId) {
                records.push_back(record);
            }
        }
        return records;
    }

    // Keeps the order of the records, so the result can be compared directly with the saved rows
    // or the events.
    std::vector<std::string> hexOf(const std::vector<Json::Value>& records) const {
        std::vector<std::string> hex;
        for (const Json::Value& record : records) {
            hex.push_back(record["hex"].asString());
        }
        return hex;
    }

    testing_support::ScratchDirectory scratch;
    testing_support::ScriptedEquipment equipment;
    std::string refusedAddress = "10.9.9.9";
    std::string bindAsked;
    standin::RunnerOptions options;
};

const char* const kTwoDevices = R"({"bind": "127.0.0.1:0", "devices": [
    {"dataId": 300, "address": "10.0.0.1", "settings": {"appSetting": {"b_mode": "0"}}},
    {"dataId": 301, "address": "10.0.0.2:47809", "settings": {"appSetting": {"b_mode": "0"}}}]})";

TEST_F(HostRunTest, TwoDevicesRecordSaveAndEndAfterTheirRounds) {
    options.rounds = 2;
    ASSERT_EQ(run(kTwoDevices), 0);
    EXPECT_EQ(bindAsked, "127.0.0.1:0");

    for (const unsigned dataId : {300u, 301u}) {
        SCOPED_TRACE("data id " + std::to_string(dataId));
        const std::vector<Json::Value> records = recordsOf(dataId);
        // Two is a lower limit, not an exact count: a device may post more records while the other
        // one finishes its rounds.
        ASSERT_GE(records.size(), 2u);
        for (const Json::Value& record : records) {
            EXPECT_EQ(record["dataType"].asInt(), 5156);
            ASSERT_EQ(record["bi"].size(), 19u);
            for (Json::ArrayIndex k = 0; k < 19; ++k) {
                EXPECT_EQ(record["bi"][k].asInt(), k % 3 == 0 ? 1 : 0) << "bi " << k;
            }
            ASSERT_EQ(record["ai"].size(), 4u);
            for (Json::ArrayIndex j = 0; j < 4; ++j) {
                EXPECT_EQ(record["ai"][j].asFloat(), kAnalogValues[j]) << "ai " << j;
            }
            // The time comes from the running clock, so only its form can be checked: date, T and
            // time to the second, with no fraction or zone.
            EXPECT_TRUE(
                std::regex_match(record["time"].asString(), std::regex(R"(20\d\d-\d\d-\d\dT\d\d:\d\d:\d\d)")))
                << record["time"].asString();
            const std::string hex = record["hex"].asString();
            // A record is 46 bytes at two hex digits each, which makes 92. The first eight digits
            // are the data id, lowest byte first: 300 is 0x012C and 301 is 0x012D.
            ASSERT_EQ(hex.size(), 92u);
            EXPECT_EQ(hex.substr(0, 8), dataId == 300 ? "2c010000" : "2d010000");
        }
        // Every posted record was saved, byte for byte, in order.
        EXPECT_EQ(savedRecordsHex(options.historyPath, dataId), hexOf(records));
    }

    std::map<std::string, int> eventCounts;
    std::vector<std::string> savedInEvents;
    for (const std::string& line : fileLines(options.eventsPath)) {
        const Json::Value event = parsedLine(line);
        ++eventCounts[event["name"].asString()];
        EXPECT_TRUE(event["args"].isObject()) << line;
        if (event["name"] == "SaveDeviceHistory" && event["dataId"] == 300) {
            savedInEvents.push_back(event["args"]["hex"].asString());
            EXPECT_EQ(event["args"]["len"].asInt(), 46);
        }
    }
    // Comparing the whole map means that each of the three calls was made once per posted record,
    // over both devices, and that no event of another name was written.
    const int posted = static_cast<int>(recordsOf(300).size() + recordsOf(301).size());
    EXPECT_EQ(eventCounts,
              (std::map<std::string, int>{
                  {"DoBatchCheckThreshold", posted}, {"Reset", posted}, {"SaveDeviceHistory", posted}}));
    EXPECT_EQ(savedInEvents, hexOf(recordsOf(300)));
}

TEST_F(HostRunTest, RestoreHandsBackTheNewestRecordBeforePolling) {
    // The bytes run from 0xA0 to 0xCD without a repeat, so a shifted or swapped point would show.
    // The first four are then replaced by data id 300, lowest byte first.
    std::vector<std::uint8_t> saved(46);
    for (std::size_t i = 0; i < saved.size(); ++i) {
        saved[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    saved[0] = 0x2C;
    saved[1] = 0x01;
    saved[2] = saved[3] = 0;
    {
        // The block closes the store before the host opens the same file. The older row is filled
        // with 0x11, so restoring the wrong one would fail the comparison of points below.
        standin::HistoryStore history(options.historyPath);
        history.append(300, "2026-12-20T08:00:00", std::vector<std::uint8_t>(46, 0x11));
        history.append(300, "2026-12-20T08:00:05", saved);
    }
    // No poll can complete, so only a round counted from the restored
    // record could end this run with success.
    equipment.failReceive({OBJECT_ANALOG_INPUT, vatu::kAnalogInputInstances[3]});
    options.restore = true;
    // With no round limit set and no poll able to finish, the time limit is what ends this run.
    options.seconds = 0.5;
    EXPECT_EQ(
        run(R"({"devices": [{"dataId": 300, "address": "10.0.0.1", "settings": {"appSetting": {"b_mode": "0"}}}]})"),
        1);

    const std::vector<Json::Value> records = recordsOf(300);
    ASSERT_EQ(records.size(), 1u) << "the restored record, posted again";
    const std::string posted = records[0]["hex"].asString();
    const std::string savedHex = standin::hexText(saved);
    // 78 digits are 39 bytes: 4 of id, 19 binary inputs and 4 floats of 4 bytes. The remaining 7
    // bytes are the time. In the saved record they start with 0xC7 0xC8, which read as year 51399,
    // so a stamp from the clock cannot match them.
    EXPECT_EQ(posted.substr(0, 78), savedHex.substr(0, 78)) << "points as saved";
    EXPECT_NE(posted.substr(78), savedHex.substr(78)) << "stamped with the time of its round";
    // The restored record is saved again when it is posted, so it is now the newest row as well.
    EXPECT_EQ(savedRecordsHex(options.historyPath, 300).back(), posted);
}

TEST_F(HostRunTest, ExitStatusSaysWhetherEveryDeviceDidItsRounds) {
    struct Case {
        const char* name;
        const char* config;
        std::optional<unsigned> rounds;
        std::optional<double> seconds;
        int status;
        std::set<unsigned> posting;  // the data ids with records
    };
    // A device that fails Init does not keep the run from ending, as those cases have no time
    // limit, but the status is still 1. An empty device list is a failure too.
    const Case cases[] = {
        {"time only, every device polled", kTwoDevices, std::nullopt, 0.5, 0, {300, 301}},
        {"a device without address never completes a round",
         R"({"devices": [{"dataId": 300, "address": "10.0.0.1"}, {"dataId": 301}]})",
         1u,
         0.5,
         1,
         {300}},
        {"a device whose Init failed is left out, the other runs",
         R"({"devices": [{"dataId": 300, "address": "10.0.0.1"}, {"dataId": 301, "address": "10.9.9.9"}]})",
         1u,
         std::nullopt,
         1,
         {300}},
        {"no device left to run",
         R"({"devices": [{"dataId": 301, "address": "10.9.9.9"}]})",
         1u,
         std::nullopt,
         1,
         {}},
        {"no device at all", R"({"devices": []})", 1u, std::nullopt, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A run appends to its records file: each case starts without one.
        std::remove(options.recordsPath.c_str());
        // Both limits are set in every case, since options would otherwise carry over the values
        // of the case before.
        options.rounds = c.rounds;
        options.seconds = c.seconds;
        EXPECT_EQ(run(c.config), c.status);
        std::set<unsigned> posting;
        // Looks at both ids whatever the config names, so a device that posts when it should not
        // is caught too.
        for (const unsigned dataId : {300u, 301u}) {
            if (!recordsOf(dataId).empty()) {
                posting.insert(dataId);
            }
        }
        EXPECT_EQ(posting, c.posting);
    }
}

TEST_F(HostRunTest, DeviceWhoseSettingsThrowIsReportedAndPollsOn) {
    options.rounds = 1;
    testing::internal::CaptureStderr();
    // For data id 300 b_mode is an array where 301 has a string. Unlike a failed Init, a failed
    // InitSetting neither takes the device out nor changes the exit status: both devices post and
    // the run returns 0.
    const int status = run(R"({"devices": [
        {"dataId": 300, "address": "10.0.0.1", "settings": {"appSetting": {"b_mode": []}}},
        {"dataId": 301, "address": "10.0.0.2", "settings": {"appSetting": {"b_mode": "0"}}}]})");
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    EXPECT_NE(errors.find("zevo-host: data id 300: InitSetting failed: "), std::string::npos) << errors;
    // The output is searched for any mention of 301, so a complaint about the healthy device fails
    // the test whatever its wording.
    EXPECT_EQ(errors.find("data id 301"), std::string::npos) << errors;
    EXPECT_FALSE(recordsOf(300).empty());
    EXPECT_FALSE(recordsOf(301).empty());
}

}  // namespace
