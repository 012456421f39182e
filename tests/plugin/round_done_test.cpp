// Closing a round, as the host sees it: the order of its service calls, the
// record posted and saved, the batch and its flag.
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "host/get_ttime.h"
#include "standin/host/zevo_host_access.h"
#include "tests/plugin/device_probe.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Drives a device through whole rounds by handing it a 46-byte record with LoadFromCache, then
// checks what the recording observer saw of its service calls. storedRecord makes that input, and
// the fixture attaches a new device with data id 300 to a new host for each test. Nothing here
// calls InitSetting, so the round runs inside LoadFromCache and its results can be checked as soon
// as that returns, without waiting. Standard output is captured around the accepted restores
// because the round prints its queue size there.
std::string storedRecord(std::uint32_t dataId) {
    vatu_korm1_Data_t record{};
    record.setDataId(dataId);
    for (std::size_t k = 0; k < record.kBinaryInputs; ++k) {
        // Neighbouring inputs differ (0, 1, 0, ...), so a shift by one byte shows when the posted
        // bytes are compared.
        record.bi[k] = static_cast<std::uint8_t>(k % 2);
    }
    for (std::size_t j = 0; j < record.kAnalogInputs; ++j) {
        record.setAiValue(j, 20.25f + static_cast<float>(j));
    }
    // A stored time far in the past: the round must replace it.
    const ttime_t old = get_ttime(boost::posix_time::time_from_string("2001-02-03 04:05:06"));
    std::memcpy(record.time, old.data(), old.size());
    // The length is given because the bytes hold zeros: data id 300 is 2C 01 00 00, and a text
    // constructor would stop after two bytes.
    return std::string(reinterpret_cast<const char*>(record.bytes()), sizeof record);
}

class RoundDoneTest : public testing::Test {
protected:
    void SetUp() override { host.attach(device, 300, ""); }

    // Declared before the device, so it is destroyed after it and the device can still reach its
    // host while it goes.
    TestHost host;
    DeviceProbe device;
};

TEST_F(RoundDoneTest, WrongLengthsAreRefusedAndChangeNothing) {
    const std::string record = storedRecord(300);
    // Empty, one byte short and one byte long; the 47-byte case is the valid record with an "x"
    // behind it.
    for (const int len : {0, 45, 47}) {
        const std::string buffer = len <= 46 ? record.substr(0, len) : record + "x";
        EXPECT_FALSE(device.LoadFromCache(reinterpret_cast<const unsigned char*>(buffer.data()), len));
        EXPECT_FALSE(device.LoadFromCache(buffer));
    }
    EXPECT_FALSE(device.LoadFromCache(nullptr, 46));
    const vatu_korm1_Data_t zero{};
    // The whole record is compared, so a refusal that had already copied part of the input would
    // fail here.
    EXPECT_EQ(std::memcmp(device.data_.bytes(), zero.bytes(), sizeof zero), 0);
    EXPECT_FALSE(ZevoHostAccess::dataReady(device));
    EXPECT_TRUE(host.observer->calls().empty());
}

TEST_F(RoundDoneTest, RestoredRecordGoesThroughOneRoundInOrder) {
    // 777 differs from the attached id 300, which tells the two apart below: the call names the
    // device by 300 while the posted bytes still begin with 777.
    const std::string record = storedRecord(777);
    ZevoHostAccess::ruleValues(device) = {rule_value{"r1", "s1", "1", "d", 1},
                                          rule_value{"r2", "s2", "2", "d", 2},
                                          rule_value{"r3", "s3", "3", "d", 3}};
    const auto before = boost::posix_time::second_clock::local_time();
    CaptureStdout();
    ASSERT_TRUE(device.LoadFromCache(reinterpret_cast<const unsigned char*>(record.data()), 46));
    const std::string out = GetCapturedStdout();
    const auto after = boost::posix_time::second_clock::local_time();

    EXPECT_EQ(out, "rvSize is 3\n");
    EXPECT_EQ(host.observer->services(),
              (std::vector<std::string>{"SendSP", "Reset", "DoBatchCheckThreshold", "SaveDeviceHistory"}));
    const auto calls = host.observer->calls();
    // Refers into the local copy of the calls, which must outlive it.
    const standin::HostCall& post = calls[0];
    EXPECT_EQ(post.dataId, 300u);
    EXPECT_EQ(post.args["dataType"].asInt(), 5156);
    EXPECT_EQ(post.args["len"].asUInt(), 46u);
    EXPECT_FALSE(post.args["delayed"].asBool());
    // Stops the test on a wrong size, since the iterators at offset 39 below need all 46 bytes.
    ASSERT_EQ(post.bytes.size(), 46u);
    EXPECT_EQ(calls[2].args["ruleValues"].size(), 3u);
    EXPECT_EQ(calls[2].args["ruleValues"][1]["ruleId"].asString(), "r2");
    EXPECT_EQ(calls[3].bytes, post.bytes);

    // Everything but the time is posted as restored, data id included.
    EXPECT_EQ(std::string(post.bytes.begin(), post.bytes.begin() + 39), record.substr(0, 39));
    // The time starts at 39, after 4 bytes of data id, 19 binary inputs and 4 analog inputs of 4
    // bytes; 7 bytes remain for it.
    const ttime_t stamp = get_ttime(ZevoHostAccess::roundTime(device));
    EXPECT_EQ(std::vector<std::uint8_t>(post.bytes.begin() + 39, post.bytes.end()),
              std::vector<std::uint8_t>(stamp.begin(), stamp.end()));
    EXPECT_GE(ZevoHostAccess::roundTime(device), before);
    EXPECT_LE(ZevoHostAccess::roundTime(device), after);

    EXPECT_TRUE(ZevoHostAccess::dataReady(device));
    EXPECT_EQ(ZevoHostAccess::roundState(device), 1);
    // The round has emptied the queue, so the three values would not go out again with the next
    // batch.
    EXPECT_TRUE(ZevoHostAccess::ruleValues(device).empty());
    EXPECT_FALSE(ZevoHostAccess::thresholdFlag(device));
}

TEST_F(RoundDoneTest, EmptyQueueIsStillSubmitted) {
    const std::string record = storedRecord(300);
    CaptureStdout();
    ASSERT_TRUE(device.LoadFromCache(record));
    EXPECT_EQ(GetCapturedStdout(), "rvSize is 0\n");
    const auto batches = host.observer->callsOf("DoBatchCheckThreshold");
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].args["ruleValues"].size(), 0u);
}

TEST_F(RoundDoneTest, BatchResultDecidesTheThresholdFlag) {
    const std::string record = storedRecord(300);
    host.observer->setBatchResult(true);
    CaptureStdout();
    ASSERT_TRUE(device.LoadFromCache(record));
    EXPECT_TRUE(ZevoHostAccess::thresholdFlag(device));

    // The next round clears it again before its threshold phase.
    host.observer->setBatchResult(false);
    // Restoring the same record again changes nothing but the batch's answer, so a flag still set
    // would be left over from the first round.
    ASSERT_TRUE(device.LoadFromCache(record));
    GetCapturedStdout();
    EXPECT_FALSE(ZevoHostAccess::thresholdFlag(device));
}

TEST_F(RoundDoneTest, OtherModesRunNoPass) {
    for (const int mode : {0, 3, 7}) {
        // Drops the previous mode's calls; otherwise the second mode would be compared against
        // eight services instead of four.
        host.observer->clear();
        device.b_mode_ = mode;
        CaptureStdout();
        ASSERT_TRUE(device.LoadFromCache(storedRecord(300)));
        EXPECT_EQ(GetCapturedStdout(), "rvSize is 0\n");
        EXPECT_EQ(host.observer->services(),
                  (std::vector<std::string>{"SendSP", "Reset", "DoBatchCheckThreshold", "SaveDeviceHistory"}))
            << "mode " << mode;
    }
}

}  // namespace
