// The sampling thread against scripted equipment: what a pass reads, in
// which order, what it stores, logs and posts, and how it ends.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <stdexcept>

#include "acquisition/point_table.h"
#include "tests/plugin/device_probe.h"

namespace {

using namespace std::chrono_literals;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using testing_support::PointId;

std::vector<std::string> linesContaining(const std::string& text, const std::string& part) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find(part) != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

const float kAnalogValues[] = {23.5f, 1000000.0f, -1.25f, 0.1f};

class SamplingTest : public testing::Test {
protected:
    void SetUp() override {
        for (std::size_t k = 0; k < vatu::kBinaryInputInstances.size(); ++k) {
            host.equipment.setBinary(vatu::kBinaryInputInstances[k], k % 2);
        }
        for (std::size_t j = 0; j < vatu::kAnalogInputInstances.size(); ++j) {
            host.equipment.setAnalog(vatu::kAnalogInputInstances[j], kAnalogValues[j]);
        }
        device = std::make_unique<DeviceProbe>();
        host.attach(*device, 300);
    }

    // Mode 0 reads no dictionary, so besides the poll's lines there is only
    // the settings reader's mode line.
    static Json::Value quietSettings() {
        Json::Value settings;
        settings["appSetting"]["b_mode"] = "0";
        return settings;
    }

    // A record with every byte but the data id at 0x77, to tell old values
    // from new ones.
    void preloadOldRecord() {
        std::string old(46, '\x77');
        ASSERT_TRUE(device->LoadFromCache(old));
        host.observer->clear();
    }

    TestHost host;
    std::unique_ptr<DeviceProbe> device;
};

TEST_F(SamplingTest, FullPassReadsEveryPointInOrderAndPostsOnce) {
    CaptureStdout();
    device->InitSetting(quietSettings());
    ASSERT_TRUE(host.observer->waitFor("SaveDeviceHistory", 1, 5s));
    device.reset();
    const std::string out = GetCapturedStdout();

    const auto requests = host.equipment.requests();
    ASSERT_GE(requests.size(), 23u);
    for (std::size_t i = 0; i < 23; ++i) {
        const bool binary = i < 19;
        EXPECT_EQ(requests[i].point.type, binary ? OBJECT_BINARY_INPUT : OBJECT_ANALOG_INPUT);
        EXPECT_EQ(requests[i].point.instance, binary ? 3000253 + i : 3000244 + (i - 19));
        EXPECT_EQ(requests[i].property, PROP_PRESENT_VALUE);
        EXPECT_EQ(requests[i].arrayIndex, BACNET_ARRAY_ALL);
        EXPECT_EQ(requests[i].peer, "127.0.0.1");
    }

    const auto posts = host.observer->callsOf("SendSP");
    ASSERT_EQ(posts.size(), 1u);
    const std::vector<std::uint8_t>& record = posts[0].bytes;
    ASSERT_EQ(record.size(), 46u);
    EXPECT_EQ((std::vector<std::uint8_t>(record.begin(), record.begin() + 4)),
              (std::vector<std::uint8_t>{0x2C, 0x01, 0x00, 0x00}));
    for (std::size_t k = 0; k < 19; ++k) {
        EXPECT_EQ(record[4 + k], k % 2) << "bi " << k;
    }
    // 23.5 = 0x41BC0000, 1e6 = 0x49742400.
    EXPECT_EQ((std::vector<std::uint8_t>(record.begin() + 23, record.begin() + 31)),
              (std::vector<std::uint8_t>{0x00, 0x00, 0xBC, 0x41, 0x00, 0x24, 0x74, 0x49}));

    const auto values = linesContaining(out, " value:");
    ASSERT_GE(values.size(), 23u);
    EXPECT_EQ(values[0], "127.0.0.1 get 3 3000253 value:0");
    EXPECT_EQ(values[1], "127.0.0.1 get 3 3000254 value:1");
    EXPECT_EQ(values[18], "127.0.0.1 get 3 3000271 value:0");
    EXPECT_EQ(values[19], "127.0.0.1 get 0 3000244 value:23.5");
    EXPECT_EQ(values[20], "127.0.0.1 get 0 3000245 value:1e+06");
    EXPECT_EQ(values[21], "127.0.0.1 get 0 3000246 value:-1.25");
    EXPECT_EQ(values[22], "127.0.0.1 get 0 3000247 value:0.1");
    // The round closes after the last point's line.
    EXPECT_LT(out.find("3000247 value:"), out.find("rvSize is 0"));
    // The thread starts before the settings are read, so the mode line may
    // come before or after the pass's first line.
    const std::string modeLine = "InitSetting 300 b_mode_:0\n";
    const std::size_t mode = out.find(modeLine);
    ASSERT_NE(mode, std::string::npos);
    const std::string poll = std::string(out).erase(mode, modeLine.size());
    EXPECT_EQ(poll.rfind("vatu_korm1::RefreshStatus", poll.find(" value:")), 0u);
}

TEST_F(SamplingTest, FailedPointAbandonsThePassKeepingWhatWasRead) {
    const struct {
        const char* name;
        PointId point;
        bool sendFails;
        const char* service;  // the call that fails, and how many of it to wait for
        std::size_t callsUntilFailure;
        std::size_t newBinaries;
        std::size_t newAnalogs;
        const char* line;
    } cases[] = {
        {"send of bi 5",
         {OBJECT_BINARY_INPUT, 3000258},
         true,
         "Send_Read_Property_Request_Address",
         6,
         5,
         0,
         "send failed"},
        {"answer of ai 2", {OBJECT_ANALOG_INPUT, 3000246}, false, "Receive", 22, 19, 2, "receive failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        preloadOldRecord();
        if (c.sendFails) {
            host.equipment.failSend(c.point);
        } else {
            host.equipment.failReceive(c.point);
        }
        CaptureStdout();
        device->InitSetting(quietSettings());
        ASSERT_TRUE(host.observer->waitFor(c.service, c.callsUntilFailure, 5s));
        const vatu_korm1_Data_t record = device->data_;
        device.reset();
        const std::string out = GetCapturedStdout();

        EXPECT_EQ(linesContaining(out, c.line).size(), 1u) << out;
        EXPECT_TRUE(host.observer->callsOf("SendSP").empty());
        for (std::size_t k = 0; k < 19; ++k) {
            EXPECT_EQ(record.bi[k], k < c.newBinaries ? k % 2 : 0x77) << "bi " << k;
        }
        for (std::size_t j = 0; j < 4; ++j) {
            if (j < c.newAnalogs) {
                EXPECT_EQ(record.aiValue(j), kAnalogValues[j]) << "ai " << j;
            } else {
                EXPECT_EQ(record.aiBits(j), 0x77777777u) << "ai " << j;
            }
        }
        host.equipment.clearFaults();
    }
}

TEST_F(SamplingTest, RestoreOvertakesOnlyAPassThatHasStoredAnswers) {
    // The host restores a record while the pass waits for an answer; the
    // restore's own round posts it. Before the first answer is stored the
    // pass loses nothing to it and then posts its own complete reading;
    // at the tenth the pass's first nine readings are gone and it posts
    // nothing of its own.
    const struct {
        const char* name;
        PointId restoredDuring;
        bool passPosts;
    } cases[] = {
        {"first request", {OBJECT_BINARY_INPUT, 3000253}, true},
        {"tenth answer", {OBJECT_BINARY_INPUT, 3000262}, false},
    };
    const std::string restored(46, '\x55');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        host.observer->clear();
        host.equipment.whileAnswering(c.restoredDuring,
                                      [&] { ASSERT_TRUE(device->LoadFromCache(restored)); });
        CaptureStdout();
        device->InitSetting(quietSettings());
        // No ASSERT while standard output is captured: its report would be
        // captured with it.
        EXPECT_TRUE(host.observer->waitFor("Receive", 23, 5s));
        if (c.passPosts) {
            EXPECT_TRUE(host.observer->waitFor("SaveDeviceHistory", 2, 5s));
        }
        device.reset();
        GetCapturedStdout();

        const auto posts = host.observer->callsOf("SendSP");
        ASSERT_EQ(posts.size(), c.passPosts ? 2u : 1u);
        EXPECT_EQ(std::string(posts[0].bytes.begin(), posts[0].bytes.begin() + 39), restored.substr(0, 39));
        if (c.passPosts) {
            // Posted by the pass the restore met, not by the next one.
            const auto calls = host.observer->calls();
            std::size_t receivesBeforePost = 0;
            std::size_t postsSeen = 0;
            for (const auto& call : calls) {
                if (call.service == "SendSP" && ++postsSeen == 2) {
                    break;
                }
                receivesBeforePost += call.service == "Receive";
            }
            EXPECT_EQ(receivesBeforePost, 23u);
            const std::vector<std::uint8_t>& record = posts[1].bytes;
            for (std::size_t k = 0; k < 19; ++k) {
                EXPECT_EQ(record[4 + k], k % 2) << "bi " << k;
            }
            // 23.5 = 0x41BC0000, the first analog input.
            EXPECT_EQ((std::vector<std::uint8_t>(record.begin() + 23, record.begin() + 27)),
                      (std::vector<std::uint8_t>{0x00, 0x00, 0xBC, 0x41}));
        }
        EXPECT_EQ(host.observer->callsOf("SaveDeviceHistory").size(), posts.size());
        host.equipment.clearFaults();
    }
}

TEST_F(SamplingTest, EmptyPeerAddressPollsNothing) {
    host.attach(*device, 300, "");
    CaptureStdout();
    device->InitSetting(quietSettings());
    device.reset();
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(linesContaining(out, "vatu_korm1::RefreshStatus").size(), 1u);
    EXPECT_TRUE(host.equipment.requests().empty());
    EXPECT_TRUE(host.observer->callsOf("SendSP").empty());
}

TEST_F(SamplingTest, DestroyingAPollingDeviceEndsItsThreadPromptly) {
    CaptureStdout();
    device->InitSetting(quietSettings());
    ASSERT_TRUE(host.observer->waitFor("SaveDeviceHistory", 1, 5s));
    // The thread now waits out its 5 s pause; destruction must not. The
    // pause began before the save was seen, so a destruction that waited
    // it out would take most of it; a prompt one under load takes far less.
    const auto start = std::chrono::steady_clock::now();
    device.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    GetCapturedStdout();
    EXPECT_LT(took, 4s);
    const std::size_t requests = host.equipment.requests().size();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(host.equipment.requests().size(), requests) << "a thread still polls";
}

TEST_F(SamplingTest, SecondInitSettingStartsNoSecondThread) {
    CaptureStdout();
    device->InitSetting(quietSettings());
    const std::thread* first = device->sampleThread_.get();
    device->InitSetting(quietSettings());
    EXPECT_EQ(device->sampleThread_.get(), first);
    ASSERT_TRUE(host.observer->waitFor("SaveDeviceHistory", 1, 5s));
    device.reset();
    GetCapturedStdout();
    EXPECT_EQ(host.observer->callsOf("SendSP").size(), 1u) << "two threads polled";
}

// A host whose posting fails with an exception on the first round.
class FailingOnceObserver : public testing_support::RecordingObserver {
public:
    void postRecord(std::uint32_t dataId, int dataType, standin::RecordBytes record, bool delayed) override {
        if (!failed_.exchange(true)) {
            throw std::runtime_error("history store is full");
        }
        RecordingObserver::postRecord(dataId, dataType, record, delayed);
    }

private:
    std::atomic<bool> failed_{false};
};

TEST(SamplingFailure, ExceptionInAPassIsLoggedAndPollingGoesOn) {
    TestHost host;
    auto observer = std::make_shared<FailingOnceObserver>();
    host.controller = std::make_shared<ZevoController>(
        observer, std::make_shared<testing_support::ScriptedBacnetClient>(host.equipment));
    auto device = std::make_unique<DeviceProbe>();
    host.attach(*device, 42);
    Json::Value settings;
    settings["appSetting"]["b_mode"] = 0;
    CaptureStdout();
    device->InitSetting(settings);
    // The first round throws; the second, after the pause, completes.
    ASSERT_TRUE(observer->waitFor("SaveDeviceHistory", 1, 10s));
    device.reset();
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(linesContaining(out, "vatu_korm1 42 sampling pass failed: history store is full").size(), 1u)
        << out;
    EXPECT_EQ(observer->callsOf("SendSP").size(), 1u);
}

}  // namespace
