// Analogue change reports: the three criteria, the report state they move,
// and settings inherited from the fallback ID.
#include <gtest/gtest.h>

#include <ctime>
#include <limits>

#include "alarms/ao_report.h"
#include "standin/host/zevo_host_access.h"
#include "tests/alarms/hosted_device_test.h"

namespace {

using Setting = ZevoVDevice::BAOSetting;

// Sets only the report state. The criteria keep their defaults, which the "all off" case expects
// to be disabled, so each builder below enables exactly one.
Setting lastReport(float value, std::uint32_t time) {
    Setting setting;
    setting.lastReportValue = value;
    setting.lastReportTime = time;
    return setting;
}

// The last report time of 1000 lies decades back, so a test can tell a time that was renewed from
// one left alone. It can't cause a report itself while the period is off.
Setting absolute(float last, float threshold) {
    Setting setting = lastReport(last, 1000);
    setting.absoluteEnabled = true;
    setting.absoluteThreshold = threshold;
    return setting;
}

Setting percent(float last, float threshold) {
    Setting setting = lastReport(last, 1000);
    setting.percentEnabled = true;
    setting.percentThreshold = threshold;
    return setting;
}

// A last time of 0 stands for a signal that has never been reported. The last value is 5, the same
// value the clock test passes in, so the value itself gives no cause to report.
Setting periodic(std::uint32_t lastTime, float minutes) {
    Setting setting = lastReport(5.0f, lastTime);
    setting.periodicEnabled = true;
    setting.periodMinutes = minutes;
    return setting;
}

// Floats are compared exactly, since an untouched or copied setting must match bit for bit in
// value. A NaN in either setting would make it unequal even to itself. A field added to the
// setting must be added here too, or changes to it go unnoticed.
bool sameSetting(const Setting& a, const Setting& b) {
    return a.absoluteEnabled == b.absoluteEnabled && a.absoluteThreshold == b.absoluteThreshold &&
           a.percentEnabled == b.percentEnabled && a.percentThreshold == b.percentThreshold &&
           a.periodicEnabled == b.periodicEnabled && a.periodMinutes == b.periodMinutes &&
           a.lastReportTime == b.lastReportTime && a.lastReportValue == b.lastReportValue;
}

class AoReportTest : public HostedDeviceTest<DeviceProbe> {
protected:
    // A reference into the device's own map, so a test can plant settings before a call and read
    // back the state the call left.
    std::map<std::string, Setting>& settings() { return ZevoHostAccess::baoSettings(device); }
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The bounds themselves belong to the quiet band: with last value 20 and threshold 2, 18 and 22
// stay silent while 17.5 and 22.5 report. For -10 and 10 percent the band runs from -11 to -9. For
// a last value of 0 it shrinks to 0 alone, so even 1e-6 reports.
TEST_F(AoReportTest, ChangeCriteria) {
    const struct {
        const char* name;
        Setting setting;
        float value;
        bool reports;
    } cases[] = {
        {"absolute at +2", absolute(20.0f, 2.0f), 22.0f, false},
        {"absolute at -2", absolute(20.0f, 2.0f), 18.0f, false},
        {"absolute beyond +2", absolute(20.0f, 2.0f), 22.5f, true},
        {"absolute beyond -2", absolute(20.0f, 2.0f), 17.5f, true},
        {"absolute NaN", absolute(20.0f, 2.0f), kNaN, false},
        {"percent at +10%", percent(100.0f, 10.0f), 110.0f, false},
        {"percent at -10%", percent(100.0f, 10.0f), 90.0f, false},
        {"percent beyond +10%", percent(100.0f, 10.0f), 110.5f, true},
        {"percent beyond -10%", percent(100.0f, 10.0f), 89.5f, true},
        {"percent NaN", percent(100.0f, 10.0f), kNaN, false},
        // The bound is last * 110 / 100 in single precision, 1.10000074
        // here, not last + last * 10 / 100 (1.10000062): on it, no report.
        {"percent on the bound as the host computes it", percent(1.0000006f, 10.0f), 1.10000074f, false},
        {"percent just past that bound", percent(1.0000006f, 10.0f), 1.10000086f, true},
        {"percent of negative, on the mirrored bound", percent(-1.0000006f, 10.0f), -1.10000074f, false},
        // The band is a share of the last value's size, whatever its sign.
        {"percent of negative, inside", percent(-10.0f, 10.0f), -10.0f, false},
        {"percent of negative, at bound", percent(-10.0f, 10.0f), -9.0f, false},
        {"percent of negative, above", percent(-10.0f, 10.0f), -8.5f, true},
        {"percent of negative, below", percent(-10.0f, 10.0f), -11.5f, true},
        {"percent of zero, zero", percent(0.0f, 10.0f), 0.0f, false},
        {"percent of zero, tiny", percent(0.0f, 10.0f), 1e-6f, true},
        {"percent of zero, tiny negative", percent(0.0f, 10.0f), -1e-6f, true},
        {"all off", Setting(), 1e9f, false},
    };
    for (const auto& c : cases) {
        // Both are cleared per row, so the call count below belongs to this row and "F" has no
        // setting that could step in for "S".
        settings().clear();
        host.observer->clear();
        settings()["S"] = c.setting;
        // Read before the call, so the stored report time can be bracketed between two clock
        // readings without assuming that both fall in the same second.
        const std::time_t before = std::time(nullptr);
        EXPECT_EQ(device.CheckAOReport("F", "S", c.value), c.reports) << c.name;
        const Setting& after = settings().at("S");
        const auto reports = host.observer->callsOf("CheckAOReport");
        if (c.reports) {
            // Fatal, unlike the checks around it, because the next lines index the first call.
            ASSERT_EQ(reports.size(), 1u) << c.name;
            EXPECT_EQ(reports[0].args["signalId"].asString(), "S");
            EXPECT_EQ(reports[0].args["value"].asFloat(), c.value) << c.name;
            EXPECT_EQ(after.lastReportValue, c.value) << c.name;
            EXPECT_GE(after.lastReportTime, static_cast<std::uint32_t>(before)) << c.name;
            EXPECT_LE(after.lastReportTime, static_cast<std::uint32_t>(std::time(nullptr))) << c.name;
        } else {
            EXPECT_TRUE(reports.empty()) << c.name;
            // A silent check must not move the last value or time. Otherwise a slow drift in small
            // steps would never leave the band, and a NaN would become the value later ones are
            // compared with.
            EXPECT_TRUE(sameSetting(after, c.setting)) << c.name;
        }
    }
}

// The report at 22.5 moves the band from 18..22 to 20.5..24.5. Both new bounds stay silent, and
// 20.25 reports because it is 2.25 below 22.5. Around the old value of 20 it would have been
// silent. These numbers are exact in binary, so rounding plays no part at the bounds.
TEST_F(AoReportTest, NextComparisonIsAroundTheLastReport) {
    settings()["S"] = absolute(20.0f, 2.0f);
    EXPECT_TRUE(device.CheckAOReport("F", "S", 22.5f));
    EXPECT_FALSE(device.CheckAOReport("F", "S", 24.5f));
    EXPECT_FALSE(device.CheckAOReport("F", "S", 20.5f));
    EXPECT_TRUE(device.CheckAOReport("F", "S", 20.25f));
    EXPECT_EQ(host.observer->callsOf("CheckAOReport").size(), 2u);
}

TEST_F(AoReportTest, PeriodicCriterionThroughTheClock) {
    const auto now = static_cast<std::uint32_t>(std::time(nullptr));
    settings()["never"] = periodic(0, 5.0f);
    settings()["just now"] = periodic(now, 5.0f);
    settings()["an hour ago"] = periodic(now - 3600, 5.0f);
    EXPECT_TRUE(device.CheckAOReport("F", "never", 5.0f));
    EXPECT_FALSE(device.CheckAOReport("F", "just now", 5.0f));
    // The period looks only at the time, so even a NaN is reported. The call stores NaN as the
    // last value and restarts the five minutes.
    EXPECT_TRUE(device.CheckAOReport("F", "an hour ago", kNaN));
    // A NaN reported by the period leaves only the period able to report.
    settings()["an hour ago"].absoluteEnabled = true;
    settings()["an hour ago"].absoluteThreshold = 1.0f;
    // The difference between 100 and the stored NaN is NaN, which is not greater than the
    // threshold, and the period has only just restarted.
    EXPECT_FALSE(device.CheckAOReport("F", "an hour ago", 100.0f));
}

// The current time is passed in, so the exact second can be tested. Five minutes are 300 seconds,
// and the period has elapsed only at 301. Sums in single precision would blur this, as both times
// round to the same float. With the clock set back by 1000 seconds, an unsigned difference would
// wrap to a huge age, yet the expected result is false.
TEST(PeriodElapsed, WholeSecondsAfterTheLastReport) {
    const std::uint32_t today = 1800000000u;  // where a float steps in 128 s
    const struct {
        std::uint32_t last;
        float minutes;
        std::time_t now;
        bool elapsed;
    } cases[] = {
        {today, 5.0f, today + 300, false},
        {today, 5.0f, today + 301, true},
        {today, 0.5f, today + 30, false},
        {today, 0.5f, today + 31, true},
        {today, 0.0f, today, false},
        {today, 0.0f, today + 1, true},
        {0, 5.0f, today, true},
        {today, 5.0f, today - 1000, false},
        // A negative period counts as none; NaN and huge ones never pass.
        {today, -5.0f, today, false},
        {today, -5.0f, today + 1, true},
        {0, kNaN, today, false},
        {0, 1e30f, today, false},
        {0, std::numeric_limits<float>::infinity(), today, false},
        {0, -std::numeric_limits<float>::infinity(), today, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vatu::periodElapsed(c.last, c.minutes, c.now), c.elapsed)
            << c.last << " + " << c.minutes << " min, now " << c.now;
    }
}

TEST_F(AoReportTest, SignalWithoutSettingInheritsTheFallbacks) {
    settings()["F"] = absolute(20.0f, 2.0f);
    // 21 lies inside the inherited band of 18..22, so nothing is reported, but the setting must be
    // copied to "S" all the same.
    EXPECT_FALSE(device.CheckAOReport("F", "S", 21.0f));
    ASSERT_EQ(settings().count("S"), 1u);
    EXPECT_TRUE(sameSetting(settings().at("S"), settings().at("F")));

    EXPECT_TRUE(device.CheckAOReport("F", "S", 25.0f));
    const auto reports = host.observer->callsOf("CheckAOReport");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].args["signalId"].asString(), "S");
    // The report for "S" must leave the fallback's last value and time alone, or signals that
    // inherit later would start from another signal's state.
    EXPECT_TRUE(sameSetting(settings().at("F"), absolute(20.0f, 2.0f)));
    EXPECT_EQ(settings().at("S").lastReportValue, 25.0f);

    // The copy is the signal's own from now on.
    settings()["F"].absoluteThreshold = 100.0f;
    // 28 is 3 away from the last report of 25: beyond the copied threshold of 2, but well within
    // the fallback's new 100. A report therefore shows that the copy was used.
    EXPECT_TRUE(device.CheckAOReport("F", "S", 28.0f));
}

// Copying doesn't depend on whether a criterion is enabled, so an entry for "S" appears even
// though it can't report.
TEST_F(AoReportTest, InheritedSettingWithEveryCriterionOffStillStays) {
    settings()["F"] = Setting();
    EXPECT_FALSE(device.CheckAOReport("F", "S", 1e9f));
    EXPECT_EQ(settings().count("S"), 1u);
}

TEST_F(AoReportTest, NoSettingForEitherIdChangesNothing) {
    settings()["other"] = absolute(0.0f, 1.0f);
    EXPECT_FALSE(device.CheckAOReport("F", "S", 50.0f));
    // Still one entry, so looking up "F" and "S" must not insert empty settings, as the map's
    // operator[] would. The setting under "other" would report 50 if it were used by mistake.
    EXPECT_EQ(settings().size(), 1u);
    EXPECT_TRUE(host.observer->calls().empty());
}

}  // namespace
