// What the fleet makes of a device whose settings fail: one whose thread
// the system cannot start never polls and is left out, one whose settings
// reader fails keeps polling.
#include <gtest/gtest.h>

#include <json/json.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "host/Provider.h"
#include "host/ZevoSocketDevice.h"
#include "standin/host/zevo_controller.h"
#include "standin/runner/supervision/device_fleet.h"

namespace {

using SettingsOutcome = std::function<void()>;

// The data ids of the devices destroyed so far; the fleet destroys its
// devices on threads of their own, all at once.
class DestroyedDevices {
public:
    void add(std::uint32_t dataId) {
        std::lock_guard<std::mutex> lock(mutex_);
        dataIds_.insert(dataId);
    }
    // Returns a copy made under the lock, so a test can compare it while devices may still be
    // adding theirs.
    std::set<std::uint32_t> dataIds() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return dataIds_;
    }

private:
    // Mutable, since dataIds() is const and still has to lock.
    mutable std::mutex mutex_;
    std::set<std::uint32_t> dataIds_;
};

// A device whose InitSetting does what its data id's outcome says, and
// which notes its own destruction.
class ScriptedSettingsDevice : public ZevoSocketDevice {
public:
    // Keeps references, not copies: both objects must outlive the device, and the outcomes are
    // looked up when InitSetting runs, not when the device is made.
    ScriptedSettingsDevice(const std::map<std::uint32_t, SettingsOutcome>& outcomes,
                           DestroyedDevices& destroyed)
        : outcomes_(outcomes), destroyed_(destroyed) {}
    // DataId() belongs to the base class, which is still whole while this body runs.
    ~ScriptedSettingsDevice() override { destroyed_.add(DataId()); }

    // An outcome that throws leaves InitSetting by its exception. A data id without an outcome
    // gets true, as a device whose settings were read.
    bool InitSetting(const Json::Value& /*setting*/) override {
        const auto outcome = outcomes_.find(DataId());
        if (outcome != outcomes_.end()) {
            outcome->second();
        }
        return true;
    }
    bool LoadFromCache(const unsigned char* /*buf*/, int /*len*/) override { return false; }
    int DeviceIoControl(int /*code*/, const void* /*in*/, int /*inLen*/, void* /*out*/, int /*outLen*/,
                        int& /*returned*/) override {
        return 0;
    }
    void RoundDone() override {}
    int process_data(int /*socketId*/, unsigned char* /*data*/, int /*len*/) override { return 0; }

private:
    const std::map<std::uint32_t, SettingsOutcome>& outcomes_;
    DestroyedDevices& destroyed_;
};

class ScriptedProvider : public ZevoSocketDeviceProvider {
public:
    ScriptedProvider(const std::map<std::uint32_t, SettingsOutcome>& outcomes, DestroyedDevices& destroyed)
        : outcomes_(outcomes), destroyed_(destroyed) {}
    // A bare new: the device belongs to whoever called create(), here the fleet, and its
    // destructor tells the test when it was let go.
    ZevoSocketDevice* create() const override { return new ScriptedSettingsDevice(outcomes_, destroyed_); }

private:
    const std::map<std::uint32_t, SettingsOutcome>& outcomes_;
    DestroyedDevices& destroyed_;
};

// Config and settings are empty objects, not null values, so each entry has the shape of one read
// from a configuration that says nothing more than the data id.
std::vector<standin::DeviceEntry> entries(std::initializer_list<std::uint32_t> dataIds) {
    std::vector<standin::DeviceEntry> made;
    for (const std::uint32_t dataId : dataIds) {
        standin::DeviceEntry entry;
        entry.dataId = dataId;
        entry.config = Json::Value(Json::objectValue);
        entry.settings = Json::Value(Json::objectValue);
        made.push_back(entry);
    }
    return made;
}

// The error the standard library throws when the system has no room for another thread. Its text,
// "Resource temporarily unavailable", is what the fleet's message is expected to end with.
void threadCannotStart() {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

// Thrown from the same place as threadCannotStart, so the exception is what the fleet has to tell
// the two apart by. A std::system_error is a std::runtime_error too, so a check for the general
// type alone would match both.
void settingsReaderFails() {
    throw std::runtime_error("./ini/2.ini: not a regular file");
}

class DeviceFleetTest : public testing::Test {
protected:
    // The order of these members matters: they are destroyed from last to first, so the fleet goes
    // before the provider, the outcomes and the set of destroyed ids that its devices refer to.
    std::map<std::uint32_t, SettingsOutcome> outcomes;
    DestroyedDevices destroyed;
    ScriptedProvider provider{outcomes, destroyed};
    standin::RoundTracker rounds;
    standin::DeviceHealth health;
    standin::DeviceFleet fleet{provider, std::make_shared<ZevoController>(nullptr, nullptr), rounds, health};

    std::set<std::uint32_t> shownInHealth() const {
        std::set<std::uint32_t> shown;
        for (const standin::DeviceHealthSnapshot& device : health.snapshot()) {
            shown.insert(device.dataId);
        }
        return shown;
    }
    // The keys alone tell which devices the tracker waits for; how many rounds each has done does
    // not matter here.
    std::set<std::uint32_t> countedForRounds() const {
        std::set<std::uint32_t> counted;
        for (const auto& [dataId, done] : rounds.roundsByDevice()) {
            counted.insert(dataId);
        }
        return counted;
    }
};

TEST_F(DeviceFleetTest, DeviceWithoutThreadIsLeftOutAndOneWithBadSettingsRunsOn) {
    // Filled after the provider was built, which works because provider and devices refer to this
    // very map.
    outcomes = {{2, threadCannotStart}, {3, settingsReaderFails}, {5, threadCannotStart}};
    const std::vector<standin::DeviceEntry> site = entries({1, 2, 3, 4, 5});
    // Capturing starts before create(), so a message counts whichever of the two calls writes it.
    testing::internal::CaptureStderr();
    fleet.create(site);
    fleet.applySettings();
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_NE(errors.find("zevo-host: data id 2: not created: cannot start its thread: "
                          "Resource temporarily unavailable\n"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("zevo-host: data id 5: not created: cannot start its thread: "), std::string::npos)
        << errors;
    EXPECT_NE(
        errors.find("zevo-host: 2 of 5 devices were not created: the system could not start their threads\n"),
        std::string::npos)
        << errors;
    EXPECT_NE(errors.find("zevo-host: data id 3: InitSetting failed: ./ini/2.ini: not a regular file; the "
                          "device runs on with the settings read before the error\n"),
              std::string::npos)
        << errors;
    // A device left out for want of a thread is told about once, not a second time as one with bad
    // settings.
    EXPECT_EQ(errors.find("data id 2: InitSetting failed"), std::string::npos) << errors;

    // Five entries less data ids 2 and 5. Data id 3 counts as running although its settings
    // failed.
    EXPECT_EQ(fleet.runningCount(), 3u);
    EXPECT_EQ(fleet.leftOutCount(), 2u);
    // The two left out are destroyed at once, not kept until destroyAll().
    EXPECT_EQ(destroyed.dataIds(), (std::set<std::uint32_t>{2, 5}));
    const std::set<std::uint32_t> running = {1, 3, 4};
    EXPECT_EQ(countedForRounds(), running);
    EXPECT_EQ(shownInHealth(), running);

    fleet.destroyAll();
    EXPECT_EQ(destroyed.dataIds(), (std::set<std::uint32_t>{1, 2, 3, 4, 5}));
}

TEST_F(DeviceFleetTest, LateDeviceWithoutThreadIsLeftOut) {
    outcomes = {{9, threadCannotStart}};
    const std::vector<standin::DeviceEntry> site = entries({1});
    fleet.create(site);
    fleet.applySettings();
    testing::internal::CaptureStderr();
    // No applySettings() follows, so addLate() itself has to run InitSetting and deal with its
    // failure.
    fleet.addLate(entries({9}).front());
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_NE(errors.find("zevo-host: data id 9: not created: cannot start its thread: "), std::string::npos)
        << errors;
    EXPECT_EQ(fleet.runningCount(), 1u);
    EXPECT_EQ(fleet.leftOutCount(), 1u);
    EXPECT_EQ(destroyed.dataIds(), (std::set<std::uint32_t>{9}));
    // A device left out must not stay in the round tracker, where it would be waited for without
    // ever completing a round.
    EXPECT_EQ(countedForRounds(), (std::set<std::uint32_t>{1}));
}

// A reload: the devices of the entries gone or changed go, the others run
// on; a data id left out before no longer counts once its entry is gone,
// and one the reload cannot start counts again.
TEST_F(DeviceFleetTest, ReloadDestroysSomeAndAddsOthersWhileTheRestRunOn) {
    outcomes = {{5, threadCannotStart}, {8, threadCannotStart}};
    testing::internal::CaptureStderr();
    fleet.create(entries({1, 2, 3, 5}));
    fleet.applySettings();
    ASSERT_EQ(fleet.leftOutCount(), 1u);

    // Three kinds of data id in one call: 2 is running, 5 was left out at the start, and 7 is
    // unknown and changes nothing. Running goes from 3 to 2 and left out from 1 to 0.
    fleet.destroy({2, 5, 7});
    EXPECT_EQ(destroyed.dataIds(), (std::set<std::uint32_t>{2, 5}));
    EXPECT_EQ(fleet.runningCount(), 2u);
    EXPECT_EQ(fleet.leftOutCount(), 0u);
    EXPECT_EQ(countedForRounds(), (std::set<std::uint32_t>{1, 3}));
    EXPECT_EQ(shownInHealth(), (std::set<std::uint32_t>{1, 3}));

    // Data id 2 comes back after its device was destroyed, 4 is new and 8 cannot start, so running
    // goes from 2 to 4 and left out from 0 to 1.
    fleet.add(entries({2, 4, 8}));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("zevo-host: data id 8: not created: cannot start its thread: "), std::string::npos)
        << errors;
    EXPECT_EQ(fleet.runningCount(), 4u);
    EXPECT_EQ(fleet.leftOutCount(), 1u);
    // The 2 in this set is the device destroyed before the reload added its successor, which is
    // still running.
    EXPECT_EQ(destroyed.dataIds(), (std::set<std::uint32_t>{2, 5, 8}));
    EXPECT_EQ(countedForRounds(), (std::set<std::uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(shownInHealth(), (std::set<std::uint32_t>{1, 2, 3, 4}));
}

}  // namespace
